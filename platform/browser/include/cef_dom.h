/*
 * A node is a fixed snapshot made from a tag name, an attribute map and an editable flag, with no
 * setters. Every node reports itself as an element, never as text, whatever tag it carries.
 */
#pragma once

// A node of a frame's document, as the render process's hooks see it.

#include "cef_base.h"
#include "cef_string.h"

#include <map>

enum cef_dom_node_type_t { DOM_NODE_TYPE_UNSUPPORTED = 0, DOM_NODE_TYPE_ELEMENT, DOM_NODE_TYPE_TEXT };

class CefDOMNode : public CefBaseRefCounted {
public:
    // tagName lower-case; editable: an input, a textarea or an element with
    // contenteditable.
    using AttributeMap = std::map<CefString, CefString>;

    CefDOMNode(const CefString &tagName, const AttributeMap &attributes, bool editable)
        : m_tagName(tagName), m_attributes(attributes), m_editable(editable) {}

    cef_dom_node_type_t GetType() const { return DOM_NODE_TYPE_ELEMENT; }
    bool IsElement() const { return true; }
    bool IsText() const { return false; }
    bool IsEditable() const { return m_editable; }
    // Compares the exact tag names input, textarea and button, so it depends on tagName being
    // lower-case; "INPUT" would not match.
    bool IsFormControlElement() const {
        return m_tagName == CefString("input") || m_tagName == CefString("textarea") ||
               m_tagName == CefString("button");
    }
    CefString GetElementTagName() const { return m_tagName; }
    bool HasElementAttribute(const CefString &name) const { return m_attributes.count(name) != 0; }
    // A missing attribute gives an empty string, the same as an attribute present with an empty
    // value; HasElementAttribute tells the two apart.
    CefString GetElementAttribute(const CefString &name) const {
        const auto found = m_attributes.find(name);
        return found != m_attributes.end() ? found->second : CefString();
    }
    void GetElementAttributes(AttributeMap &attributes) const { attributes = m_attributes; }

private:
    CefString m_tagName;
    AttributeMap m_attributes;
    bool m_editable;
};
