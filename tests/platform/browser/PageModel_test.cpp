// The engine's reading of documents: scripts in order, frames, elements by
// id, the body colour, and which elements make an editable field.
#include "PageModel.h"

#include <gtest/gtest.h>

using browser_engine::IsEditableElement;
using browser_engine::PageModel;
using browser_engine::ParsePage;

// Checks ParsePage, which turns an HTML string into a PageModel of scripts, frames, the body's
// colour, a body flag and elements found by id through FindElement, and IsEditableElement, which
// judges one parsed element. Each test parses literal markup and compares the model's fields with
// what that markup holds. The first test covers quoting, entities, comments, letter case and
// repeated ids and attributes, the second covers malformed input, and the third covers
// editability.
TEST(PageModel, ScriptsFramesAndElementsInDocumentOrder) {
    const PageModel model =
        ParsePage("<!DOCTYPE html><HTML><Body BGCOLOR=\"#ff0000\" bgcolor='#00ff00'>\n"
                  "<!-- <script>not this</script> <iframe src='no.html'> -->\n"
                  "<SCRIPT type='text/javascript'>var a = '<b>' + \"</scr\" + \"ipt>\";</SCRIPT>\n"
                  "<script src=lib.js></script>\n"
                  "<iframe id=f1 name='one' src=\"sub.html?a=1&amp;b=2\"></iframe><iframe name=two></iframe>\n"
                  "<a id='go' href='x.html' target=_blank>x</a><input id=text value='v &quot;q&quot;'>\n"
                  "<textarea id='area'>line &lt;1&gt;</textarea><button id=b onclick=\"f('a>b')\">b</button>\n"
                  "<p id='go'>second with the same id</p><script>last()</script>");
    // The script inside the comment is not counted, and the split "</scr" + "ipt>" string inside
    // the first script does not end it, so three scripts remain.
    ASSERT_EQ(3u, model.scripts.size());
    EXPECT_EQ("var a = '<b>' + \"</scr\" + \"ipt>\";", model.scripts[0].text);
    EXPECT_EQ(3, model.scripts[0].line);
    EXPECT_EQ("lib.js", model.scripts[1].src);
    EXPECT_EQ("last()", model.scripts[2].text);
    ASSERT_EQ(2u, model.frames.size());
    // Entities in attribute values are decoded, so "&amp;" in the source becomes "&".
    EXPECT_EQ("sub.html?a=1&b=2", model.frames[0].src);
    EXPECT_EQ("one", model.frames[0].name);
    EXPECT_EQ("f1", model.frames[0].id);
    // A frame with no src attribute is still listed, with an empty src.
    EXPECT_EQ("", model.frames[1].src);
    EXPECT_EQ("#ff0000", model.bodyBgcolor) << "the first of a repeated attribute counts";
    const auto *link = model.FindElement("go");
    ASSERT_NE(nullptr, link);
    EXPECT_EQ("a", link->tag) << "the first element of an id counts";
    EXPECT_EQ("_blank", link->attributes.at("target"));
    EXPECT_EQ("v \"q\"", model.FindElement("text")->attributes.at("value"));
    EXPECT_EQ("line <1>", model.FindElement("area")->text);
    // A quoted value may hold '>' without ending the tag.
    EXPECT_EQ("f('a>b')", model.FindElement("b")->attributes.at("onclick"));
    EXPECT_EQ(nullptr, model.FindElement("missing"));
}

TEST(PageModel, BrokenDocumentsGiveWhatTheyHold) {
    const char *const cases[] = {"",       "<",       "<script>unclosed", "<iframe src='x",
                                 "<<<>>>", "<a id=>", "</script>",        "<!-- open"};
    // Every case must parse without failing; only "<iframe src='x" could yield a frame, and none
    // holds a body.
    for (const char *html : cases) {
        const PageModel model = ParsePage(html);
        EXPECT_TRUE(model.frames.size() <= 1) << html;
        EXPECT_FALSE(model.hasBody) << html;
    }
    // An unclosed script keeps its text up to the end of the input.
    EXPECT_EQ("unclosed", ParsePage("<script>unclosed").scripts.at(0).text);
}

TEST(PageModel, EditableElements) {
    // TEXT matches in any letter case, and a bare contenteditable counts while
    // contenteditable=false does not.
    const struct {
        const char *html;
        bool editable;
    } cases[] = {
        {"<input id=e>", true},
        {"<input id=e type=TEXT>", true},
        {"<input id=e type=password>", true},
        {"<input id=e type=checkbox>", false},
        {"<input id=e type=button>", false},
        {"<textarea id=e></textarea>", true},
        {"<div id=e contenteditable>", true},
        {"<div id=e contenteditable=false>", false},
        {"<button id=e>", false},
        {"<a id=e href=x>", false},
    };
    for (const auto &c : cases) {
        const PageModel model = ParsePage(c.html);
        // Every case uses id "e"; the assertion stops the case before the next line dereferences a
        // null result.
        ASSERT_NE(nullptr, model.FindElement("e")) << c.html;
        EXPECT_EQ(c.editable, IsEditableElement(*model.FindElement("e"))) << c.html;
    }
}
