#pragma once

// What the engine reads from a document: its scripts in order (inline or
// by src), its <iframe>s, the elements that have an id, and the body's
// bgcolor. Parsing is tolerant: anything else in the document is skipped.

#include <map>
#include <string>
#include <vector>

namespace browser_engine {

struct PageElement {
    std::string tag; // lower case
    std::string id;
    std::map<std::string, std::string> attributes; // names lower case
    std::string text;                              // a textarea's initial text
};

struct PageScript {
    std::string src; // empty: inline
    std::string text;
    int line = 1; // where the inline text starts
};

struct PageFrame {
    std::string src;
    std::string name;
    std::string id;
};

struct PageModel {
    std::vector<PageScript> scripts;
    std::vector<PageFrame> frames;
    std::vector<PageElement> elements; // with an id, in document order
    std::string bodyBgcolor;           // empty when the body has none
    bool hasBody = false;

    const PageElement *FindElement(const std::string &id) const;
};

PageModel ParsePage(const std::string &html);

// Whether focus into the element makes an editable field.
bool IsEditableElement(const PageElement &element);

} // namespace browser_engine
