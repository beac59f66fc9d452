/*
 * Tests an HTML parser, a CSS-like selector engine over the parsed tree, and the "html" command
 * line command. ParseHtml turns a string into a #DOCUMENT element. Its second argument chooses
 * whether quotes are ignored when finding the end of an INPUT tag. Tests walk the tree through
 * children(), owner() and the text/HTML accessors, and query it with find(), whose results are
 * HtmlElementList values. The helpers in the anonymous namespace flatten trees and result lists
 * into strings so QCOMPARE can check them in one step. Parse and selector errors surface as thrown
 * HtmlError messages. processWideInputOption changes a process-wide setting and restores it before
 * it compares.
 */
#include "acquisition/html/HtmlCli.h"
#include "acquisition/html/HtmlParser.h"
#include "acquisition/html/HtmlSelector.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <iconv.h>

using namespace dedizo;

namespace {

// Tag names of the children, e.g. "P,#TEXT,BR".
QString childTags(const HtmlElement& e)
{
    // Text nodes appear as "#TEXT" and element names come back in upper case, so expected strings
    // are written that way.
    QStringList tags;
    for (int i = 0; i < e.childrenCount(); ++i)
        tags << e.children(i).tagName();
    return tags.join(u',');
}

// One describing string per match: its id attribute, or tag name when it has none.
QString ids(const HtmlElementList& list)
{
    QStringList out;
    for (const HtmlElement& e : list)
        out << (e.hasAttribute(u"id") ? e.attributes(u"id") : e.tagName());
    return out.join(u',');
}

// Returns an empty string when ParseHtml does not throw, so an empty expected error in
// parseErrors_data means the input must parse.
QString parseError(const QString& html, bool ignoreQuotes = true)
{
    try {
        ParseHtml(html, ignoreQuotes);
    } catch (const HtmlError& e) {
        return e.message();
    }
    return QString();
}

// When nothing matches, item(0) returns a null element rather than failing, as
// findIsScopedToTheElement checks for an index past the end; callers can therefore test isNull().
HtmlElement first(const HtmlElement& root, const QString& selector)
{
    return root.find(selector).item(0);
}

// Uses qFatal rather than a test macro because it is also called from a data function, where a
// missing fixture must stop the whole run.
QByteArray catalogueFixture()
{
    QFile file(QStringLiteral(DEDIZO_TEST_DATA_DIR "/html/aleph_short_list.html"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing page fixture");
    return file.readAll();
}

// UTF-8 to GBK through iconv, apart from the code under test.
QByteArray toGbk(const QByteArray& utf8)
{
    // GBK needs no more bytes than UTF-8 for any character (three UTF-8 bytes become two for most
    // Chinese characters, one stays one), so twice the input plus 16 is ample. For "三体" the six
    // UTF-8 bytes become four GBK bytes in a 28-byte buffer. The buffer is then truncated to the
    // bytes iconv wrote.
    iconv_t cd = iconv_open("GBK", "UTF-8");
    QByteArray out(utf8.size() * 2 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(utf8.constData());
    char* o = out.data();
    size_t inLeft = size_t(utf8.size()), outLeft = size_t(out.size());
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1))
        qFatal("page not convertible to GBK");
    iconv_close(cd);
    out.truncate(o - out.constData());
    return out;
}

QStringList texts(const HtmlElementList& list)
{
    QStringList out;
    for (const HtmlElement& e : list)
        out << e.text();
    return out;
}

} // namespace

// All slots are private so QtTest runs them in declaration order; each *_data slot supplies the
// rows for the slot of the same name.
class TestHtmlParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void implicitClosing();
    void voidElements();
    void strayEndTagIsDropped();
    void strayQuoteCostsOneTag();
    void quotedTagEnd_data();
    void quotedTagEnd();
    void processWideInputOption();
    void scriptAndStyleBodies_data();
    void scriptAndStyleBodies();
    void commentsAndDoctype_data();
    void commentsAndDoctype();
    void parseErrors_data();
    void parseErrors();
    void attributes();
    void sourcePositions();
    void innerOuterHtmlAndText();
    void entities_data();
    void entities();
    void deepNestingNeedsNoStack();

    void selectorErrors_data();
    void selectorErrors();
    void attributeOperators_data();
    void attributeOperators();
    void combinatorsAndGroups_data();
    void combinatorsAndGroups();
    void findIsScopedToTheElement();
    void selectorModel();

    void catalogueResultPage();
    void cliCommand_data();
    void cliCommand();

private:
    // Holds the re-encoded pages written in cliCommand_data; as a member it outlives the data
    // function so cliCommand can still read the files.
    QTemporaryDir m_dir;
};

// The P counts as closed yet has a null closeTag, since only elements closed by their own end tag
// keep one.
void TestHtmlParser::implicitClosing()
{
    // The P left open in the first cell is closed by the cell's end tag; the next
    // cell is the row's child, not the paragraph's.
    const HtmlElement doc = ParseHtml(u"<table><tr><td><p>a</td><td>b</td></tr></table>"_qs);
    const HtmlElement tr = first(doc, u"tr"_qs);
    QCOMPARE(childTags(tr), u"TD,TD"_qs);
    const HtmlElement td = tr.children(0);
    QCOMPARE(childTags(td), u"P"_qs);
    const HtmlElement p = td.children(0);
    QVERIFY(p.isClosed());
    QVERIFY(p.closeTag().isNull());
    QCOMPARE(td.closeTag().orignal(), u"</td>"_qs);
    QCOMPARE(tr.children(1).text(), u"b"_qs);
    QCOMPARE(doc.tagName(), u"#DOCUMENT"_qs);
    QVERIFY(doc.isClosed());
}

// BR, IMG and HR take no children, so the text and B after them become their siblings inside P. BR
// adds nothing to text(), so the lines run together.
void TestHtmlParser::voidElements()
{
    const HtmlElement doc =
        ParseHtml(u"<p>line one<br>line two<img src=a.gif><b>bold</b><hr/><span/>x</p>"_qs);
    const HtmlElement p = first(doc, u"p"_qs);
    // Text after BR stands beside the break; IMG takes no B; a self-closed SPAN takes no text.
    QCOMPARE(childTags(p), u"#TEXT,BR,#TEXT,IMG,B,HR,SPAN,#TEXT"_qs);
    QCOMPARE(p.children(1).childrenCount(), 0);
    QCOMPARE(p.children(2).content(), u"line two"_qs);
    QVERIFY(p.children(6).isClosed());
    QCOMPARE(p.text(), u"line oneline twoboldx"_qs);
}

// Both the "</div>" with no open DIV and the second "</p>" are discarded, so the document has one
// child. innerHtml "ab" shows the dropped tag leaves nothing in the output.
void TestHtmlParser::strayEndTagIsDropped()
{
    const HtmlElement doc = ParseHtml(u"<p>a</div>b</p></p>"_qs);
    QCOMPARE(doc.childrenCount(), 1);
    const HtmlElement p = doc.children(0);
    QCOMPARE(childTags(p), u"#TEXT,#TEXT"_qs);
    QCOMPARE(p.innerHtml(), u"ab"_qs);
    QCOMPARE(p.closeTag().orignal(), u"</p>"_qs);
}

// The page is parsed with quotes honoured in INPUT tags, as the catalogue spider does. The
// inserted IMG opens a quote it never closes. The comparisons show the damage stays inside that
// one tag: one extra IMG, and the same cells and form action as the sound page.
void TestHtmlParser::strayQuoteCostsOneTag()
{
    // A real result page with one attribute whose closing quote is missing.
    const QString page = QString::fromUtf8(catalogueFixture());
    QString broken = page;
    const qsizetype form = broken.indexOf(u"<form method=post"_qs);
    QVERIFY(form > 0);
    broken.insert(form, u"<img alt=\"cover src=cover.gif>\n"_qs);

    const HtmlElement sound = ParseHtml(page, false);
    const HtmlElement doc = ParseHtml(broken, false);
    // The bad tag ends at its first ">"; everything after it is read as before.
    QCOMPARE(doc.find(u"img"_qs).count(), sound.find(u"img"_qs).count() + 1);
    QCOMPARE(texts(doc.find(u"td.td1[nowrap]"_qs)), texts(sound.find(u"td.td1[nowrap]"_qs)));
    QCOMPARE(doc.find(u"td"_qs).count(), sound.find(u"td"_qs).count());
    QCOMPARE(first(doc, u"form[name=form1]"_qs).attributes(u"action"),
             first(sound, u"form[name=form1]"_qs).attributes(u"action"));

    // A quoted ">" in a sound tag still does not end it.
    const HtmlElement a =
        first(ParseHtml(u"<p><a title=\"1>2\" href=x>t</a><b class=\"c>u</b></p>"_qs), u"a"_qs);
    // The B with an unclosed quote comes after the A, so the A keeps both its quoted "1>2" title
    // and its text.
    QCOMPARE(a.attributes(u"title"), u"1>2"_qs);
    QCOMPARE(a.text(), u"t"_qs);
}

// With ignoreQuotesInInput true, an INPUT ends at its first ">". Its title is then "x" and the
// leftover `y">t` becomes text of the enclosing P. SCRIPT always ends at the first ">", and single
// quotes never protect a ">".
void TestHtmlParser::quotedTagEnd_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("ignoreQuotesInInput");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("A honours quotes") << u"<a title=\"x>y\">t</a>"_qs << true << u"x>y"_qs << u"t"_qs;
    QTest::newRow("INPUT ends at first >")
        << u"<p><input title=\"x>y\">t</p>"_qs << true << u"x"_qs << u"y\">t"_qs;
    QTest::newRow("INPUT with option off")
        << u"<p><input title=\"x>y\">t</p>"_qs << false << u"x>y"_qs << u"t"_qs;
    QTest::newRow("SCRIPT never honours quotes")
        << u"<script title=\"x>y\"></script>"_qs << false << u"x"_qs << QString();
    QTest::newRow("single quotes do not count")
        << u"<a title='x>y'>t</a>"_qs << true << u"x"_qs << u"y'>t"_qs;
}

void TestHtmlParser::quotedTagEnd()
{
    QFETCH(QString, html);
    QFETCH(bool, ignoreQuotesInInput);
    QFETCH(QString, title);
    QFETCH(QString, text);
    const HtmlElement doc = ParseHtml(html, ignoreQuotesInInput);
    const HtmlElement e = first(doc, u"[title]"_qs);
    QVERIFY(!e.isNull());
    QCOMPARE(e.attributes(u"title"), title);
    // An INPUT holds no children, so text that spills out of it lands in its owner, the P.
    const HtmlElement textHolder = e.tagName() == u"INPUT"_qs ? e.owner() : e;
    QCOMPARE(textHolder.text(), text);
}

// The setting is restored before QCOMPARE, because a failing compare returns at once and would
// leave it false for the rest of the run.
void TestHtmlParser::processWideInputOption()
{
    const QString html = u"<input value=\"a>b\">"_qs;
    QVERIFY(ignoreQuotesInInput());
    QCOMPARE(first(ParseHtml(html), u"input"_qs).attributes(u"value"), u"a"_qs);
    setIgnoreQuotesInInput(false);
    const QString value = first(ParseHtml(html), u"input"_qs).attributes(u"value");
    setIgnoreQuotesInInput(true);
    QCOMPARE(value, u"a>b"_qs);
}

// In each row the script or style body must become one child node, typed as in bodyTag, whose
// content is the raw body. Every row ends with a P so the tests can show that parsing resumed
// after the real end tag.
void TestHtmlParser::scriptAndStyleBodies_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("bodyTag");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("after"); // text of the P that follows

    QTest::newRow("end tag inside string literal")
        << u"<script>var s = \"</script>\"; f('</SCRIPT>');</script><p>after</p>"_qs << u"#SCRIPT"_qs
        << u"var s = \"</script>\"; f('</SCRIPT>');"_qs << u"after"_qs;
    // The backslash escapes the inner quote, so the string literal only ends at the quote after
    // the hidden "</script>".
    QTest::newRow("escaped quote inside literal")
        << u"<script>a = \"\\\"</script>\";</script><p>after</p>"_qs << u"#SCRIPT"_qs
        << u"a = \"\\\"</script>\";"_qs << u"after"_qs;
    QTest::newRow("end tag inside comments")
        << u"<script>/* </script> */ x(); // </script>\ny();</Script ><p>after</p>"_qs << u"#SCRIPT"_qs
        << u"/* </script> */ x(); // </script>\ny();"_qs << u"after"_qs;
    QTest::newRow("markup inside script is not parsed")
        << u"<script>if (a < b && c > d) document.write('<p>no</p>');</script><p>after</p>"_qs
        << u"#SCRIPT"_qs << u"if (a < b && c > d) document.write('<p>no</p>');"_qs << u"after"_qs;
    // Inside an HTML comment opened at the start of the body, a quoted "</script>" does not end
    // the element; the comment text stays part of the body.
    QTest::newRow("script hidden in comment")
        << u"<script><!-- var s = '</script>'; //-->\n  </script><p>after</p>"_qs << u"#SCRIPT"_qs
        << u"<!-- var s = '</script>'; //-->\n  "_qs << u"after"_qs;
    QTest::newRow("style ends at its end tag") << u"<style>a > b { c: 'd' }</STYLE><p>after</p>"_qs
                                               << u"#STYLE"_qs << u"a > b { c: 'd' }"_qs << u"after"_qs;
    // Even with no body, the SCRIPT holds one #SCRIPT child, whose content is a null string.
    QTest::newRow("empty script") << u"<script src=\"x.js\"></script><p>after</p>"_qs << u"#SCRIPT"_qs
                                  << QString() << u"after"_qs;
}

// Two document children are expected: the script or style element and the trailing P.
void TestHtmlParser::scriptAndStyleBodies()
{
    QFETCH(QString, html);
    QFETCH(QString, bodyTag);
    QFETCH(QString, body);
    QFETCH(QString, after);
    const HtmlElement doc = ParseHtml(html);
    QCOMPARE(doc.childrenCount(), 2);
    const HtmlElement element = doc.children(0);
    QCOMPARE(element.childrenCount(), 1);
    QCOMPARE(element.children(0).tagName(), bodyTag);
    QCOMPARE(element.children(0).content(), body);
    QVERIFY(!element.closeTag().isNull());
    QCOMPARE(doc.children(1).tagName(), u"P"_qs);
    QCOMPARE(doc.children(1).text(), after);
}

// Comments, CDATA sections, processing instructions and declarations all become #COMMENT nodes
// whose content is the whole markup. For a doctype the content is the text after the keyword, with
// trailing blanks dropped, as the public row shows.
void TestHtmlParser::commentsAndDoctype_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("content");

    QTest::newRow("comment with >") << u"<!-- a > b -- c -->"_qs << u"#COMMENT"_qs
                                    << u"<!-- a > b -- c -->"_qs;
    QTest::newRow("CDATA") << u"<![CDATA[ x > \">\" ]]>"_qs << u"#COMMENT"_qs
                           << u"<![CDATA[ x > \">\" ]]>"_qs;
    QTest::newRow("processing instruction")
        << u"<?xml version=\"1.0\" a=\"?>\"?>"_qs << u"#COMMENT"_qs << u"<?xml version=\"1.0\" a=\"?>\"?>"_qs;
    QTest::newRow("declaration") << u"<!ELEMENT br EMPTY>"_qs << u"#COMMENT"_qs << u"<!ELEMENT br EMPTY>"_qs;
    QTest::newRow("doctype") << u"<!doctype html>"_qs << u"#DOCTYPE"_qs << u"html"_qs;
    QTest::newRow("doctype public") << u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" >"_qs
                                    << u"#DOCTYPE"_qs << u"HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\""_qs;
    // content decodes entities while orignal() keeps the source text, which commentsAndDoctype
    // compares to the unmodified input.
    QTest::newRow("comment decodes entities")
        << u"<!-- &lt;b&gt; -->"_qs << u"#COMMENT"_qs << u"<!-- <b> -->"_qs;
}

// The appended P shows that parsing continues after the construct, and doc.text() being "x" shows
// these nodes contribute no text.
void TestHtmlParser::commentsAndDoctype()
{
    QFETCH(QString, html);
    QFETCH(QString, tag);
    QFETCH(QString, content);
    const HtmlElement doc = ParseHtml(html + u"<p>x</p>"_qs);
    QCOMPARE(childTags(doc), tag + u",P"_qs);
    QCOMPARE(doc.children(0).content(), content);
    QCOMPARE(doc.children(0).orignal(), html);
    QCOMPARE(doc.text(), u"x"_qs);
}

// Tag errors read "LineNum:" plus the line of the tag start, followed by the source from that
// point on.
void TestHtmlParser::parseErrors_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("error");

    QTest::newRow("unfinished comment") << u"<p>a</p>\n<div>\n<!-- never closed > -\n<p>b</p>"_qs
                                        << u"LineNum:3无法找到Tag结束点:<!-- never closed > -\n<p>b</p>"_qs;
    QTest::newRow("unfinished tag") << u"<p>a</p><a href=\"x"_qs
                                    << u"LineNum:1无法找到Tag结束点:<a href=\"x"_qs;
    // The context is cut at 100 characters: the 10 characters of `<p title="` plus 90 x's.
    QTest::newRow("context is cut at 100 characters")
        << (u"<p title=\""_qs + QString(200, u'x'))
        << (u"LineNum:1无法找到Tag结束点:<p title=\""_qs + QString(90, u'x'));
    // A comment that starts on a later line of an unfinished script raises no error. One that
    // starts right after "<script>" reports the position just past the last line: "var a;" is six
    // characters, so column 7. Likewise "<style><!-- p {}" is 16 characters, so column 17.
    QTest::newRow("unfinished script comment") << u"<script>\n<!-- x"_qs << QString();
    QTest::newRow("unfinished script comment at start")
        << u"<script><!-- x();\nvar a;"_qs << u"未完结的Script行:2;列:7;"_qs;
    QTest::newRow("unfinished style comment") << u"<style><!-- p {}"_qs << u"未完结的Style行:1;列:17;"_qs;
    QTest::newRow("text with a lone < before the end") << u"a < b"_qs << u"LineNum:1无法找到Tag结束点:< b"_qs;
}

void TestHtmlParser::parseErrors()
{
    QFETCH(QString, html);
    QFETCH(QString, error);
    QCOMPARE(parseError(html), error);
}

// Attribute names are stored in lower case and looked up in any case, and values have entities
// decoded. The duplicate id collapses into one entry, so seven names are listed, in sorted order.
// Indexes -1 and 7 lie outside 0 to 6 and give an empty string.
void TestHtmlParser::attributes()
{
    const HtmlElement doc = ParseHtml(
        u"<A HREF='/f?a=1&amp;b=2' Title=\"x &quot;y&quot;\" data-x=plain checked id=a1 id=a2 empty=\"\" sp = \"v w\">"_qs);
    const HtmlElement a = doc.children(0);
    QCOMPARE(a.tagName(), u"A"_qs);
    QCOMPARE(a.attributes(u"href"), u"/f?a=1&b=2"_qs);
    QCOMPARE(a.attributes(u"HREF"), u"/f?a=1&b=2"_qs);
    QCOMPARE(a.attributes(u"title"), u"x \"y\""_qs);
    QCOMPARE(a.attributes(u"data-x"), u"plain"_qs);
    QCOMPARE(a.attributes(u"id"), u"a2"_qs); // the later one wins
    QCOMPARE(a.attributes(u"sp"), u"v w"_qs);
    QVERIFY(a.hasAttribute(u"checked"));
    QVERIFY(a.hasAttribute(u"EMPTY"));
    QCOMPARE(a.attributes(u"checked"), QString());
    QVERIFY(!a.hasAttribute(u"missing"));
    QCOMPARE(a.attributes(u"missing"), QString());
    QStringList names;
    for (int i = 0; i < a.attributeCount(); ++i)
        names << a.attributeNames(i);
    QCOMPARE(names, (QStringList{u"checked"_qs, u"data-x"_qs, u"empty"_qs, u"href"_qs, u"id"_qs, u"sp"_qs,
                                 u"title"_qs}));
    QCOMPARE(a.attributeNames(-1), QString());
    QCOMPARE(a.attributeNames(7), QString());

    // A value whose closing quote was cut off by the tag end keeps its last character.
    const HtmlElement input = ParseHtml(u"<input value=\"abc>\">"_qs, true).children(0);
    QCOMPARE(input.attributes(u"value"), u"abc"_qs);
}

void TestHtmlParser::sourcePositions()
{
    const HtmlElement doc = ParseHtml(u"<html>\r\n  <body>\n\t<p class=x>text</p>\n</body>"_qs);
    const HtmlElement p = first(doc, u"p"_qs);
    QCOMPARE(p.sourceLine(), 3);
    QCOMPARE(p.sourceCol(), 2);
    QCOMPARE(p.children(0).sourceLine(), 3);
    QCOMPARE(p.children(0).sourceCol(), 13);
    QCOMPARE(p.closeTag().sourceCol(), 17);
    const HtmlElement body = first(doc, u"body"_qs);
    QCOMPARE(body.sourceLine(), 2);
    QCOMPARE(body.sourceCol(), 3);
}

// outerHtml and innerHtml return the source text unchanged, entities and comment included. text()
// decodes entities and skips the comment. For the document node, inner and outer HTML are both the
// whole input.
void TestHtmlParser::innerOuterHtmlAndText()
{
    const QString html = u"<div id=d><p>x &amp; y</p><br>z<!--c--><ul><li>1<li>2</ul></div>tail"_qs;
    const HtmlElement doc = ParseHtml(html);
    const HtmlElement div = first(doc, u"#d"_qs);
    QCOMPARE(div.outerHtml(), u"<div id=d><p>x &amp; y</p><br>z<!--c--><ul><li>1<li>2</ul></div>"_qs);
    QCOMPARE(div.innerHtml(), u"<p>x &amp; y</p><br>z<!--c--><ul><li>1<li>2</ul>"_qs);
    QCOMPARE(div.text(), u"x & yz12"_qs);
    QCOMPARE(doc.innerHtml(), html);
    QCOMPARE(doc.outerHtml(), html);
    QCOMPARE(doc.text(), u"x & yz12tail"_qs);
    const HtmlElement text = first(div, u"p"_qs).children(0);
    QCOMPARE(text.text(), u"x & y"_qs);
    QCOMPARE(text.orignal(), u"x &amp; y"_qs);
}

// Each row is checked both through decodeHtmlEntities and inside parsed markup.
void TestHtmlParser::entities_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("decimal") << u"x&#65;"_qs << u"xA"_qs;
    QTest::newRow("dollar hex") << u"x&#$41;"_qs << u"xA"_qs;
    QTest::newRow("x hex") << u"x&#x41;&#X4a;"_qs << u"xAJ"_qs;
    QTest::newRow("nbsp") << u"a&nbsp;"_qs << u"a\u00A0"_qs;
    QTest::newRow("NBSP") << u"a&NBSP;"_qs << u"a\u00A0"_qs;
    QTest::newRow("Nbsp") << u"a&Nbsp;"_qs << u"a\u00A0"_qs;
    QTest::newRow("case kept for capitals") << u"&Aacute;&aacute;&Dagger;&dagger;"_qs << u"Áá‡†"_qs;
    QTest::newRow("euro and thetasym") << u"&euro;&thetasym;"_qs << u"\u20AC\u03D1"_qs;
    // A non-digit restarts the number, so "12a" is dropped and the 66 that follows decodes to "B".
    QTest::newRow("non-digit starts again") << u"x&#12a66;"_qs << u"xB"_qs;
    QTest::newRow("beyond 16 bits") << u"x&#131072;"_qs << QString::fromUcs4(U"x\U00020000");
    // 1114112 is one past the highest code point, and 0 is not allowed; both become U+FFFD.
    QTest::newRow("out of range") << u"x&#1114112;&#0;"_qs << u"x\uFFFD\uFFFD"_qs;
    QTest::newRow("no semicolon") << u"a &amp b &#65"_qs << u"a &amp b &#65"_qs;
    QTest::newRow("unknown name keeps its case") << u"AT&T; Corp"_qs << u"AT&T; Corp"_qs;
    QTest::newRow("unknown then known") << u"a & b &amp; c"_qs << u"a & b & c"_qs;
    QTest::newRow("far semicolon") << u"&#1 and a long sentence that ends here;"_qs
                                   << u"&#1 and a long sentence that ends here;"_qs;
    // "&a;" is three characters and stays as written, while the four-character "&lt;" decodes.
    QTest::newRow("three characters stay") << u"&a;"_qs << u"&a;"_qs;
    QTest::newRow("four characters") << u"&lt;"_qs << u"<"_qs;
    QTest::newRow("chinese text") << u"书名&lt;第2版&gt;"_qs << u"书名<第2版>"_qs;
}

// The same text is placed in a title attribute and in the P's content, and both must decode to the
// same result.
void TestHtmlParser::entities()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(decodeHtmlEntities(text), decoded);
    // Text nodes and attribute values decode the same way.
    const HtmlElement doc = ParseHtml(u"<p title=\""_qs + text + u"\">"_qs + text + u"</p>"_qs);
    QCOMPARE(doc.children(0).attributes(u"title"), decoded);
    QCOMPARE(doc.children(0).text(), decoded);
}

// A 200000-level nesting must parse, give its text and HTML, and answer selectors. Work done by
// recursing once per level would be expected to overflow at this depth.
void TestHtmlParser::deepNestingNeedsNoStack()
{
    const int depth = 200000;
    QString html;
    html.reserve(depth * 12);
    for (int i = 0; i < depth; ++i)
        html += u"<div>"_qs;
    html += u"x"_qs;
    for (int i = 0; i < depth; ++i)
        html += u"</div>"_qs;
    const HtmlElement doc = ParseHtml(html);
    QCOMPARE(doc.text(), u"x"_qs);
    QCOMPARE(doc.outerHtml().size(), html.size());
    // Each DIV with at least two DIV ancestors matches, which is every DIV except the outer two:
    // 199998.
    QCOMPARE(doc.find(u"div div div"_qs).count(), depth - 2);
    // No DIV has a DIV sibling before it, so the "~" step never matches.
    QCOMPARE(doc.find(u"div > div ~ div"_qs).count(), 0);
}

// Error positions are [line,column] counted from 1. In "td[a b]" the "b" is at column 6. When the
// selector simply ends too early, as in "td[a" (four characters), the column is one past the end,
// 5.
void TestHtmlParser::selectorErrors_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("error");

    QTest::newRow("blank inside name") << u"td[a b]"_qs << u"无法解析CSS Attribute操作符[1,6]"_qs;
    QTest::newRow("unclosed bracket") << u"td[a"_qs << u"无法解析CSS Attribute操作符[1,5]"_qs;
    QTest::newRow("two values") << u"td[a=b c]"_qs << u"无法解析Attribute值[1,8]"_qs;
    QTest::newRow("unclosed quoted value") << u"td[a='b]"_qs << u"无法解析Attribute值[1,9]"_qs;
    QTest::newRow("second line") << u"td,\n  a[x=1 2]"_qs << u"无法解析Attribute值[2,9]"_qs;
}

// The selector is parsed inside find, so find throws HtmlError; message stays empty if it does not
// throw.
void TestHtmlParser::selectorErrors()
{
    QFETCH(QString, selector);
    QFETCH(QString, error);
    const HtmlElement doc = ParseHtml(u"<td a=b>x</td>"_qs);
    QString message;
    try {
        doc.find(selector);
    } catch (const HtmlError& e) {
        message = e.message();
    }
    QCOMPARE(message, error);
}

// Values compare with case, names without case. "^=" and "$=" need a value strictly longer than
// the given text, while "*=" also accepts an equal value. "|=" takes the whole value or a prefix
// followed by "-" or "_". "!=" is false when the attribute is missing. Entities are decoded on
// both sides, so "a&amp;b" matches "a&amp;b".
void TestHtmlParser::attributeOperators_data()
{
    QTest::addColumn<QString>("attribute"); // markup after "<td "
    QTest::addColumn<QString>("selector");
    QTest::addColumn<bool>("matches");

    QTest::newRow("exist") << u"data=\"\""_qs << u"td[data]"_qs << true;
    QTest::newRow("exist absent") << u"x=1"_qs << u"td[data]"_qs << false;
    QTest::newRow("equal") << u"data=abc"_qs << u"td[data=abc]"_qs << true;
    QTest::newRow("equal is case-sensitive") << u"data=abc"_qs << u"td[data=ABC]"_qs << false;
    QTest::newRow("equal doubled") << u"data=abc"_qs << u"td[data==abc]"_qs << true;
    QTest::newRow("name in any case") << u"DATA=abc"_qs << u"td[Data=\"abc\"]"_qs << true;
    QTest::newRow("not equal") << u"data=abc"_qs << u"td[data!=abd]"_qs << true;
    QTest::newRow("not equal same") << u"data=abc"_qs << u"td[data!=abc]"_qs << false;
    QTest::newRow("not equal absent") << u"x=1"_qs << u"td[data!=abc]"_qs << false;
    QTest::newRow("begin equal text") << u"data=abc"_qs << u"td[data^=abc]"_qs << false;
    QTest::newRow("begin longer") << u"data=abcd"_qs << u"td[data^=abc]"_qs << true;
    QTest::newRow("begin other") << u"data=xabc"_qs << u"td[data^=abc]"_qs << false;
    QTest::newRow("end equal text") << u"data=abc"_qs << u"td[data$=abc]"_qs << false;
    QTest::newRow("end longer") << u"data=xabc"_qs << u"td[data$='abc']"_qs << true;
    QTest::newRow("contain") << u"data=xabcx"_qs << u"td[data*=abc]"_qs << true;
    QTest::newRow("contain equal text") << u"data=abc"_qs << u"td[data*=abc]"_qs << true;
    QTest::newRow("contain absent") << u"data=xabx"_qs << u"td[data*=abc]"_qs << false;
    QTest::newRow("word") << u"class=\"td1 bold\""_qs << u"td[class~=bold]"_qs << true;
    QTest::newRow("word not part") << u"class=\"td1 bolder\""_qs << u"td[class~=bold]"_qs << false;
    // Words in the attribute value may be grouped by double quotes, so "b c" counts as one word of
    // 'a "b c" d'.
    QTest::newRow("word quoted part") << u"data='a \"b c\" d'"_qs << u"td[data~=\"b c\"]"_qs << true;
    QTest::newRow("word tab separated") << u"class=\"a\tb\""_qs << u"td.b"_qs << true;
    QTest::newRow("begin word dash") << u"lang=en-US"_qs << u"td[lang|=en]"_qs << true;
    QTest::newRow("begin word underscore") << u"lang=en_US"_qs << u"td[lang|=en]"_qs << true;
    QTest::newRow("begin word whole") << u"lang=en"_qs << u"td[lang|=en]"_qs << true;
    QTest::newRow("begin word longer") << u"lang=english"_qs << u"td[lang|=en]"_qs << false;
    QTest::newRow("class") << u"class=\"td1 bold\""_qs << u"td.bold, p.bold"_qs << true;
    QTest::newRow("class compound") << u"class=\"td1 bold\""_qs << u"td.td1.bold"_qs << true;
    QTest::newRow("class missing word") << u"class=\"td1 bold\""_qs << u"td.td1.italic"_qs << false;
    QTest::newRow("id") << u"id=main"_qs << u"#main"_qs << true;
    QTest::newRow("id other") << u"id=mainly"_qs << u"#main"_qs << false;
    QTest::newRow("entity in value") << u"data=\"a&amp;b\""_qs << u"td[data='a&amp;b']"_qs << true;
    QTest::newRow("comment in selector") << u"id=main"_qs << u"td/* the cell */#main"_qs << true;
    QTest::newRow("blanks inside brackets") << u"data=abc"_qs << u"td[ data = abc ]"_qs << true;
    QTest::newRow("any tag") << u"data=abc"_qs << u"*[data]"_qs << true;
}

// The cell is wrapped in TABLE and TR so it parses as an ordinary TD; each row expects either that
// one TD or nothing.
void TestHtmlParser::attributeOperators()
{
    QFETCH(QString, attribute);
    QFETCH(QString, selector);
    QFETCH(bool, matches);
    const HtmlElement doc = ParseHtml(u"<table><tr><td "_qs + attribute + u">text</td></tr></table>"_qs);
    const HtmlElementList found = doc.find(selector);
    QCOMPARE(found.count(), matches ? 1 : 0);
    if (matches)
        QCOMPARE(found.item(0).tagName(), u"TD"_qs);
}

// The fixture has DIV r holding P p1 (with SPAN s1), then text, then P p2 (with B holding SPAN
// s2), then a comment, then P p3. "+" and "~" step over text and comment nodes, "*" matches
// elements only, and groups are joined in group order with each element kept once.
void TestHtmlParser::combinatorsAndGroups_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("found");

    QTest::newRow("descendant") << u"div span"_qs << u"s1,s2"_qs;
    QTest::newRow("child") << u"#r > p"_qs << u"p1,p2,p3"_qs;
    QTest::newRow("child only") << u"#r > span"_qs << QString();
    QTest::newRow("next sibling skips text") << u"#p1 + p"_qs << u"p2"_qs;
    QTest::newRow("next sibling skips comment") << u"#p2 + p"_qs << u"p3"_qs;
    QTest::newRow("next sibling must match") << u"#p1 + span"_qs << QString();
    QTest::newRow("later siblings") << u"#p1 ~ p"_qs << u"p2,p3"_qs;
    QTest::newRow("later siblings of any") << u"p ~ *"_qs << u"p2,p3"_qs;
    QTest::newRow("chain") << u"div > p span.x"_qs << u"s2"_qs;
    QTest::newRow("groups keep their order") << u"span, p"_qs << u"s1,s2,p1,p2,p3"_qs;
    QTest::newRow("no element twice") << u"p, #p2, [id^=p]"_qs << u"p1,p2,p3"_qs;
    QTest::newRow("star is elements only") << u"#p1 *"_qs << u"s1"_qs;
    QTest::newRow("unknown tag") << u"table td, #p3"_qs << u"p3"_qs;
    QTest::newRow("blanks around combinators") << u"  #r\n>\tp ~\n#p3  "_qs << u"p3"_qs;
    QTest::newRow("empty selector") << QString() << QString();
    // Without blanks, "div>p" is read as one tag name, which no element has.
    QTest::newRow("combinator glued to tag is part of the name") << u"div>p"_qs << QString();
}

void TestHtmlParser::combinatorsAndGroups()
{
    QFETCH(QString, selector);
    QFETCH(QString, found);
    const HtmlElement doc = ParseHtml(
        u"<div id=r><p id=p1><span id=s1>a</span></p>text<p id=p2><b><span id=s2 class='x'></span></b></p>"
        "<!--c--><p id=p3></p></div>"_qs);
    QCOMPARE(ids(doc.find(selector)), found);
}

// The scope of find includes the element itself, so b.find("ul") returns b.
void TestHtmlParser::findIsScopedToTheElement()
{
    const HtmlElement doc =
        ParseHtml(u"<ul id=a><li id=a1>1</li><li id=a2>2</li></ul><ul id=b><li id=b1>3</li></ul>"_qs);
    const HtmlElement b = first(doc, u"#b"_qs);
    QCOMPARE(ids(b.find(u"li"_qs)), u"b1"_qs);
    QCOMPARE(ids(b.find(u"ul"_qs)), u"b"_qs);
    const HtmlElement a1 = first(doc, u"#a1"_qs);
    // The element itself may start a sibling chain.
    QCOMPARE(ids(a1.find(u"li + li"_qs)), u"a2"_qs);
    QCOMPARE(ids(doc.find(u"ul + ul li"_qs)), u"b1"_qs);

    HtmlElementList list = doc.find(u"li"_qs);
    QCOMPARE(list.count(), 3);
    // indexOf finds the element's position, setItem replaces an entry in place, and an index past
    // the end gives a null element whose text is empty.
    QCOMPARE(list.indexOf(a1), 0);
    list.setItem(0, b);
    QCOMPARE(list.indexOf(b), 0);
    QVERIFY(list.item(3).isNull());
    QCOMPARE(list.item(3).text(), QString());
}

// Tag names are upper-cased. ".a" becomes a "class" attribute tested with aoIncludeWord, and "#i"
// becomes an "id" attribute. Each item's relation links it to the item before it, so the first
// item of each group has sirNONE.
void TestHtmlParser::selectorModel()
{
    const CssSelectorItemGroup groups = parseSelector(u"div.a > P[x|='y'] + *, #i ~ td"_qs);
    QCOMPARE(groups.size(), 2);
    const CssSelectorItems& chain = groups.at(0);
    QCOMPARE(chain.size(), 3);
    QCOMPARE(chain.at(0).relation, sirNONE);
    QCOMPARE(chain.at(0).szTag, u"DIV"_qs);
    QCOMPARE(chain.at(0).attributes.at(0).key, u"class"_qs);
    QCOMPARE(chain.at(0).attributes.at(0).attrOperator, aoIncludeWord);
    QCOMPARE(chain.at(1).relation, sirChildren);
    QCOMPARE(chain.at(1).szTag, u"P"_qs);
    QCOMPARE(chain.at(1).attributes.at(0).attrOperator, aoBeginWord);
    QCOMPARE(chain.at(1).attributes.at(0).value, u"y"_qs);
    QCOMPARE(chain.at(2).relation, sirYoungerBrother);
    QCOMPARE(chain.at(2).szTag, u"*"_qs);
    QCOMPARE(groups.at(1).at(0).attributes.at(0).key, u"id"_qs);
    QCOMPARE(groups.at(1).at(1).relation, sirAllYoungerBrother);
}

void TestHtmlParser::catalogueResultPage()
{
    QFile file(QStringLiteral(DEDIZO_TEST_DATA_DIR "/html/aleph_short_list.html"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The catalogue spider reads these pages with quotes honoured in INPUT tags.
    const HtmlElement doc = ParseHtml(QString::fromUtf8(file.readAll()), false);

    const HtmlElementList forms = doc.find(u"form[name=form1]"_qs);
    QCOMPARE(forms.count(), 1);
    QCOMPARE(forms.item(0).attributes(u"action"),
             u"http://opac.example.cn:80/F/UJ4K9XGVP3AT8Q1M6C2E-01234?func=find-b"_qs);
    QCOMPARE(forms.item(0).find(u"input"_qs).count(), 2);
    QCOMPARE(forms.item(0).find(u"input[type=submit]"_qs).item(0).attributes(u"value"), u"检索 >>"_qs);

    const HtmlElementList cells = doc.find(u"td.td1"_qs);
    // The two records fill 24 td1 cells; the indexes below pick single cells out of that sequence.
    QCOMPARE(cells.count(), 24);
    QVERIFY(cells.item(0).text().contains(u"- 查看 -"_qs));
    QCOMPARE(cells.item(0).find(u"a"_qs).item(0).attributes(u"href"),
             u"http://opac.example.cn:80/F/UJ4K9XGVP3AT8Q1M6C2E-01235?func=full-set-set&set_number=004211"
             "&set_entry=000001&format=999"_qs);
    QCOMPARE(cells.item(2).text(), u"题名与责任"_qs);
    QCOMPARE(cells.item(3).text(), u"数据结构\u00A0: C语言版 / 严蔚敏, 吴伟民编著"_qs);
    QCOMPARE(cells.item(7).text(), u"严蔚敏"_qs);
    // The cell left open is closed by the row's end tag.
    QCOMPARE(cells.item(11).text(), u"北京 : 清华大学出版社, 2007\n"_qs);
    QCOMPARE(cells.item(15).text(), u"TP311.12"_qs);
    QVERIFY(cells.item(16).text().contains(u"- 查看 -"_qs));
    QCOMPARE(cells.item(19).text(),
             u"算法导论 = Introduction to algorithms / Thomas H. Cormen ... [等] 著 ; 殷建平 ... [等] 译"_qs);
    QCOMPARE(cells.item(23).text(), u"北京 : 机械工业出版社, 2013"_qs);

    // The script body hides a "</script>" in a comment; the stray "</div>" is dropped.
    const HtmlElement script = first(doc, u"head > script"_qs);
    QVERIFY(script.children(0).content().contains(u"self; }"_qs));
    QCOMPARE(first(doc, u"body > p.text3"_qs).text(), u"共 2 条记录 © Ex Libris"_qs);
    // Only a TH that follows three TH siblings in a row can match, and the page has one.
    QCOMPARE(doc.find(u"th + th + th ~ th"_qs).count(), 1);
    QCOMPARE(doc.find(u"html > body"_qs).count(), 1);
}

// Exit code 0 means success, 1 an error reported on stderr after a "dedizo-cli html: " prefix, and
// 2 a usage message. Matches are printed one text per line.
void TestHtmlParser::cliCommand_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errStart");

    const QString page = QStringLiteral(DEDIZO_TEST_DATA_DIR "/html/aleph_short_list.html");
    QTest::newRow("selects") << QStringList{page, u"td.td1[nowrap]"_qs} << 0
                             << u"题名与责任\n著者\n出版项\n中图分类号\n题名与责任\n出版项\n"_qs << QString();
    QTest::newRow("nothing found") << QStringList{page, u"table.none"_qs} << 0 << QString() << QString();
    QTest::newRow("bad selector") << QStringList{page, u"td[a b]"_qs} << 1 << QString()
                                  << u"dedizo-cli html: 无法解析CSS Attribute操作符[1,6]"_qs;
    QTest::newRow("missing file") << QStringList{u"/nonexistent/page.html"_qs, u"td"_qs} << 1 << QString()
                                  << u"dedizo-cli html: cannot read"_qs;
    QTest::newRow("missing selector") << QStringList{page} << 2 << QString() << u"usage:"_qs;

    // The same page in GBK: without a charset declaration the bytes decide, with one it does.
    const QByteArray utf8 = catalogueFixture();
    // The replacements below need this declaration; without it they would change nothing and the
    // encoding rows would not test what they claim.
    QVERIFY(utf8.contains("charset=UTF-8"));
    // Uses qFatal because a data function cannot stop the run through a test macro.
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    };
    const QString undeclared =
        write(u"undeclared-gbk.html"_qs, toGbk(QByteArray(utf8).replace("; charset=UTF-8", "")));
    const QString declared =
        write(u"declared-gb2312.html"_qs, toGbk(QByteArray(utf8).replace("charset=UTF-8", "charset=gb2312")));
    const QString undeclaredUtf8 =
        write(u"undeclared-utf8.html"_qs, QByteArray(utf8).replace("; charset=UTF-8", ""));
    // All three encodings must give the same output as the original UTF-8 page: a GBK page without
    // a declaration, a GB2312-declared page, and a UTF-8 page without a declaration.
    const QString expected = u"题名与责任\n著者\n出版项\n中图分类号\n题名与责任\n出版项\n"_qs;
    QTest::newRow("gbk page, no charset")
        << QStringList{undeclared, u"td.td1[nowrap]"_qs} << 0 << expected << QString();
    QTest::newRow("gb2312 declared") << QStringList{declared, u"td.td1[nowrap]"_qs} << 0 << expected
                                     << QString();
    QTest::newRow("utf-8 page, no charset")
        << QStringList{undeclaredUtf8, u"td.td1[nowrap]"_qs} << 0 << expected << QString();
}

// The command reads and writes through QTextStreams over strings, so the streams are flushed
// before their text is compared. An empty errStart matches any stderr text, so those rows leave
// stderr unchecked.
void TestHtmlParser::cliCommand()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errStart);
    QString inText, outText, errText;
    QTextStream in(&inText), outStream(&outText), errStream(&errText);
    cli::CliStreams io{in, outStream, errStream};
    QCOMPARE(htmlCliCommand(args, io), exitCode);
    outStream.flush();
    errStream.flush();
    QCOMPARE(outText, out);
    QVERIFY2(errText.startsWith(errStart), qPrintable(errText));
}

// The tests need no widgets, so a non-GUI application object is enough.
QTEST_GUILESS_MAIN(TestHtmlParser)
#include "tst_htmlparser.moc"
