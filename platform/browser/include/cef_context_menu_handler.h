/*
 * CefContextMenuParams is a fixed record of where the menu was asked for and what lay under it,
 * built once in its constructor with no setters. CefMenuModel is a plain ordered list of (command
 * id, label) items that OnBeforeContextMenu may clear, extend or trim. The chosen item's command
 * id then reaches OnContextMenuCommand together with the same params.
 */
#pragma once

// Context menus: the engine fills a model with its items, the handler may
// change it before it shows; an empty model shows nothing. UI thread.

#include "cef_browser.h"

#include <vector>

class CefContextMenuParams : public CefBaseRefCounted {
public:
    using TypeFlags = cef_context_menu_type_flags_t;

    CefContextMenuParams(int x, int y, int typeFlags, const CefString &pageUrl, const CefString &frameUrl,
                         const CefString &linkUrl, bool editable)
        : m_x(x), m_y(y), m_typeFlags(typeFlags), m_pageUrl(pageUrl), m_frameUrl(frameUrl), m_linkUrl(linkUrl),
          m_editable(editable) {}

    int GetXCoord() const { return m_x; }
    int GetYCoord() const { return m_y; }
    // The flags are stored as an int because several CM_TYPEFLAG bits combine: a link in an
    // editable field gives 4 | 32 = 36, which the cast returns as it is, not as a single
    // enumerator.
    TypeFlags GetTypeFlags() const { return static_cast<TypeFlags>(m_typeFlags); }
    CefString GetPageUrl() const { return m_pageUrl; }
    CefString GetFrameUrl() const { return m_frameUrl; }
    CefString GetLinkUrl() const { return m_linkUrl; }
    bool IsEditable() const { return m_editable; }

private:
    int m_x;
    int m_y;
    int m_typeFlags;
    CefString m_pageUrl;
    CefString m_frameUrl;
    CefString m_linkUrl;
    bool m_editable;
};

class CefMenuModel : public CefBaseRefCounted {
public:
    static CefRefPtr<CefMenuModel> Create() { return new CefMenuModel(); }

    bool Clear() {
        m_items.clear();
        return true;
    }
    size_t GetCount() const { return m_items.size(); }
    // A separator is an item with command id -1 and an empty label, so GetCommandIdAt answers -1
    // for it just as it does past the end.
    bool AddSeparator() { return AddItem(-1, CefString()); }
    // Always appends and returns true; duplicate command ids are not checked.
    bool AddItem(int commandId, const CefString &label) {
        m_items.push_back({commandId, label});
        return true;
    }
    // -1 past the end (and for separators).
    int GetCommandIdAt(size_t index) const { return index < m_items.size() ? m_items[index].commandId : -1; }
    CefString GetLabelAt(size_t index) const { return index < m_items.size() ? m_items[index].label : CefString(); }
    // An index past the end returns false and leaves the list unchanged; otherwise later items
    // move down by one place.
    bool RemoveAt(size_t index) {
        if (index >= m_items.size()) {
            return false;
        }
        m_items.erase(m_items.begin() + static_cast<long>(index));
        return true;
    }

private:
    struct Item {
        int commandId;
        CefString label;
    };
    std::vector<Item> m_items;
};

class CefContextMenuHandler : public virtual CefBaseRefCounted {
public:
    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) {
        (void)browser;
        (void)frame;
        (void)params;
        (void)model;
    }
    virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefContextMenuParams> params, int commandId, int eventFlags) {
        (void)browser;
        (void)frame;
        (void)params;
        (void)commandId;
        (void)eventFlags;
        return false;
    }
    virtual void OnContextMenuDismissed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
        (void)browser;
        (void)frame;
    }
};
