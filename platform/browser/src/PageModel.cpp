// A tolerant reader of the few document parts the engine acts on.
#include "PageModel.h"

#include <algorithm>
#include <cctype>

namespace browser_engine {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Includes form feed, which HTML counts as whitespace.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The few character references pages use in attribute values.
std::string DecodeEntities(const std::string &text) {
    static const std::pair<const char *, char> kEntities[] = {{"&amp;", '&'},  {"&lt;", '<'},   {"&gt;", '>'},
                                                              {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
    std::string out;
    // Decodes in a single pass with no re-decoding: "&amp;lt;" yields "&lt;", and an unknown
    // reference such as "&nbsp;" is copied as it stands.
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto &entity : kEntities) {
                const size_t length = std::char_traits<char>::length(entity.first);
                if (text.compare(i, length, entity.first) == 0) {
                    out += entity.second;
                    i += length;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += text[i++];
        }
    }
    return out;
}

struct Tag {
    std::string name;
    bool closing = false;
    std::map<std::string, std::string> attributes;
};

// Scans the HTML once, moving m_pos only forward. m_html refers to the caller's string, which must
// outlive the Reader.
class Reader {
public:
    explicit Reader(const std::string &html) : m_html(html) {}

    PageModel Read() {
        PageModel model;
        while (m_pos < m_html.size()) {
            // Text between tags is skipped; only tags and raw element bodies matter.
            const size_t open = m_html.find('<', m_pos);
            if (open == std::string::npos) {
                break;
            }
            m_pos = open;
            if (m_html.compare(m_pos, 4, "<!--") == 0) {
                const size_t end = m_html.find("-->", m_pos + 4);
                // An unterminated comment swallows the rest of the document.
                m_pos = end == std::string::npos ? m_html.size() : end + 3;
                continue;
            }
            Tag tag;
            if (!ReadTag(tag)) {
                // A '<' that starts no tag, as in "<!DOCTYPE" or "a < b", is skipped one character
                // at a time.
                ++m_pos;
                continue;
            }
            // End tags are read only to move past them.
            if (!tag.closing) {
                OnTag(tag, model);
            }
        }
        return model;
    }

private:
    bool ReadTag(Tag &tag) {
        size_t p = m_pos + 1;
        if (p < m_html.size() && m_html[p] == '/') {
            tag.closing = true;
            ++p;
        }
        const size_t nameStart = p;
        // Tag names are letters, digits and '-'.
        while (p < m_html.size() && (std::isalnum(static_cast<unsigned char>(m_html[p])) || m_html[p] == '-')) {
            ++p;
        }
        if (p == nameStart) {
            return false;
        }
        tag.name = Lower(m_html.substr(nameStart, p - nameStart));
        while (p < m_html.size() && m_html[p] != '>') {
            // A '/' before '>', as in "<br/>", is passed over like whitespace.
            if (IsSpace(m_html[p]) || m_html[p] == '/') {
                ++p;
                continue;
            }
            const size_t keyStart = p;
            while (p < m_html.size() && !IsSpace(m_html[p]) && m_html[p] != '=' && m_html[p] != '>' &&
                   m_html[p] != '/') {
                ++p;
            }
            const std::string key = Lower(m_html.substr(keyStart, p - keyStart));
            std::string value;
            while (p < m_html.size() && IsSpace(m_html[p])) {
                ++p;
            }
            if (p < m_html.size() && m_html[p] == '=') {
                ++p;
                while (p < m_html.size() && IsSpace(m_html[p])) {
                    ++p;
                }
                if (p < m_html.size() && (m_html[p] == '"' || m_html[p] == '\'')) {
                    const char quote = m_html[p++];
                    const size_t end = m_html.find(quote, p);
                    const size_t stop = end == std::string::npos ? m_html.size() : end;
                    value = m_html.substr(p, stop - p);
                    // An unclosed quote runs to the end of the document.
                    p = end == std::string::npos ? m_html.size() : end + 1;
                } else {
                    const size_t valueStart = p;
                    // Unquoted values end at whitespace or '>', so "href=/a/b>" yields "/a/b".
                    while (p < m_html.size() && !IsSpace(m_html[p]) && m_html[p] != '>') {
                        ++p;
                    }
                    value = m_html.substr(valueStart, p - valueStart);
                }
            }
            // The first of repeated attributes wins, and a key that came out empty is discarded.
            if (!key.empty() && tag.attributes.count(key) == 0) {
                tag.attributes[key] = DecodeEntities(value);
            }
        }
        // m_pos lands just past '>', or at the end when the tag never closes.
        m_pos = p < m_html.size() ? p + 1 : m_html.size();
        return true;
    }

    // The raw text up to the closing tag of name (script, textarea), found
    // without regard to letter case.
    std::string RawText(const std::string &name) {
        const std::string closing = "</" + name;
        size_t stop = m_html.size();
        // Stops at the first "</" whose following characters match the name case-insensitively;
        // with no match, the text runs to the end.
        for (size_t at = m_html.find("</", m_pos); at != std::string::npos; at = m_html.find("</", at + 2)) {
            if (Lower(m_html.substr(at, closing.size())) == closing) {
                stop = at;
                break;
            }
        }
        std::string text = m_html.substr(m_pos, stop - m_pos);
        // m_pos is left at the closing tag, so Read parses and skips it.
        m_pos = stop;
        return text;
    }

    int LineAt(size_t pos) const { return 1 + int(std::count(m_html.begin(), m_html.begin() + long(pos), '\n')); }

    void OnTag(const Tag &tag, PageModel &model) {
        PageElement element{tag.name, std::string(), tag.attributes, std::string()};
        const auto id = tag.attributes.find("id");
        if (id != tag.attributes.end()) {
            element.id = id->second;
        }
        if (tag.name == "script") {
            PageScript script;
            const auto src = tag.attributes.find("src");
            // m_pos is now just past the <script> tag, so this is the line where the body starts.
            script.line = LineAt(m_pos);
            script.text = RawText("script");
            if (src != tag.attributes.end()) {
                script.src = src->second;
                // A src script's inline body is dropped; RunScripts takes its text from the
                // fetched scripts, matched by order.
                script.text.clear();
            }
            model.scripts.push_back(script);
        } else if (tag.name == "textarea") {
            element.text = DecodeEntities(RawText("textarea"));
        } else if (tag.name == "iframe") {
            const auto src = tag.attributes.find("src");
            const auto name = tag.attributes.find("name");
            model.frames.push_back({src != tag.attributes.end() ? src->second : std::string(),
                                    name != tag.attributes.end() ? name->second : std::string(), element.id});
        } else if (tag.name == "body" && !model.hasBody) {
            model.hasBody = true;
            const auto bgcolor = tag.attributes.find("bgcolor");
            if (bgcolor != tag.attributes.end()) {
                model.bodyBgcolor = bgcolor->second;
            }
        }
        // Elements enter the table only with a non-empty id not yet seen, so the first of
        // duplicate ids wins. This includes script, iframe and body tags that have ids.
        if (!element.id.empty() && model.FindElement(element.id) == nullptr) {
            model.elements.push_back(element);
        }
    }

    const std::string &m_html;
    size_t m_pos = 0;
};

} // namespace

// Linear search that returns a pointer into elements; the pointer stays valid while the vector is
// unchanged.
const PageElement *PageModel::FindElement(const std::string &id) const {
    for (const PageElement &element : elements) {
        if (element.id == id) {
            return &element;
        }
    }
    return nullptr;
}

PageModel ParsePage(const std::string &html) {
    return Reader(html).Read();
}

bool IsEditableElement(const PageElement &element) {
    if (element.tag == "textarea") {
        return true;
    }
    // An input is editable with a missing, empty or text-like type, compared case-insensitively.
    // contenteditable on an input is never checked.
    if (element.tag == "input") {
        const auto type = element.attributes.find("type");
        static const char *const kTextTypes[] = {"", "text", "password", "search", "email", "url", "tel", "number"};
        const std::string value = type == element.attributes.end() ? std::string() : Lower(type->second);
        return std::any_of(std::begin(kTextTypes), std::end(kTextTypes),
                           [&value](const char *text) { return value == text; });
    }
    const auto editable = element.attributes.find("contenteditable");
    // Any value but "false", the empty value included, makes other tags editable.
    return editable != element.attributes.end() && Lower(editable->second) != "false";
}

} // namespace browser_engine
