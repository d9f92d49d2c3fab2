// Turns the manual's source, one HTML fragment per language, into the page document manual.js
// (window.RMAN = {"en": ..., "id": ...}).
//
//   tolva-manual <output manual.js> <en.html> <id.html>
//
// The viewer puts the fragment into the page as markup, so the fragment may use only the manual's
// small vocabulary: no scripts, no links, no styles, no event attributes, nothing a later edit
// could slip in by mistake. Anything outside it fails the build with the file, line and reason.
// HTML comments in the source are dropped; so are runs of white space between lines.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Element -> classes it may carry ("" = none). "small" may sit on any element of running text.
const std::map<std::string, std::set<std::string>> allowedClasses = {
    {"div", {"ms", "note", "note warn"}},
    {"h1", {""}}, {"h2", {""}}, {"h3", {""}},
    {"p", {"", "small"}}, {"ul", {"", "small"}}, {"ol", {"", "small"}}, {"li", {"", "small"}},
    {"table", {"", "small"}}, {"tr", {""}}, {"th", {"", "small"}}, {"td", {"", "small"}},
    {"b", {""}}, {"i", {""}}, {"br", {""}}, {"code", {""}}, {"kbd", {""}},
};
const std::set<std::string> voidElements = {"br"};
const std::set<std::string> namedEntities = {"amp", "lt", "gt", "quot", "nbsp", "#39"};

struct Failure
{
    std::string file;
    int line;
    std::string why;
};

class Checker
{
public:
    Checker(std::string file, std::string text) : file(std::move(file)), src(std::move(text)) {}

    // The cleaned fragment, or a failure in `failure`.
    bool run(std::string& out)
    {
        std::vector<std::string> open;
        while (pos < src.size())
        {
            const char c = src[pos];
            if (src.compare(pos, 4, "<!--") == 0)
            {
                const size_t end = src.find("-->", pos + 4);
                if (end == std::string::npos)
                    return fail("a comment is never closed");
                advanceTo(end + 3);
                continue;
            }
            if (c == '<')
            {
                if (!tag(open, out))
                    return false;
                continue;
            }
            if (c == '&')
            {
                if (!entity(out))
                    return false;
                continue;
            }
            if (c == '>')
                return fail("a stray '>' in the text (write &gt;)");
            text(out);
        }
        if (!open.empty())
            return fail("<" + open.back() + "> is never closed");
        return true;
    }

    Failure failure;
    int headings = 0;

private:
    bool fail(const std::string& why)
    {
        failure = {file, line, why};
        return false;
    }

    void advanceTo(size_t end)
    {
        for (; pos < end && pos < src.size(); ++pos)
            if (src[pos] == '\n')
                ++line;
    }

    // Runs of white space shrink to one space (a line break becomes a space), so the generated
    // document stays small and the source may be wrapped freely.
    void text(std::string& out)
    {
        const char c = src[pos];
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
        {
            while (pos < src.size() && (src[pos] == ' ' || src[pos] == '\n' || src[pos] == '\t' || src[pos] == '\r'))
                advanceTo(pos + 1);
            if (!out.empty())
                out += ' ';
            return;
        }
        out += c;
        advanceTo(pos + 1);
    }

    bool entity(std::string& out)
    {
        const size_t semi = src.find(';', pos);
        if (semi == std::string::npos || semi - pos > 8)
            return fail("a bare '&' in the text (write &amp;)");
        const std::string name = src.substr(pos + 1, semi - pos - 1);
        if (namedEntities.count(name) == 0)
            return fail("the entity &" + name + "; is not allowed (use &amp; &lt; &gt; &quot; &nbsp; or the character itself)");
        out += src.substr(pos, semi + 1 - pos);
        advanceTo(semi + 1);
        return true;
    }

    static bool nameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; }

    bool tag(std::vector<std::string>& open, std::string& out)
    {
        const size_t end = src.find('>', pos);
        if (end == std::string::npos)
            return fail("a tag is never closed");
        const std::string inner = src.substr(pos + 1, end - pos - 1);
        const bool closing = !inner.empty() && inner[0] == '/';
        size_t i = closing ? 1 : 0;
        std::string name;
        while (i < inner.size() && nameChar(inner[i]))
            name += inner[i++];
        for (char& ch : name)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        if (name.empty())
            return fail("a '<' that starts no element (write &lt;)");
        const auto allowed = allowedClasses.find(name);
        if (allowed == allowedClasses.end())
            return fail("the element <" + name + "> is not allowed in the manual");
        if (closing)
        {
            if (inner.find_first_not_of(" \t\n", i) != std::string::npos)
                return fail("</" + name + "> carries something after its name");
            if (open.empty() || open.back() != name)
                return fail("</" + name + "> closes " + (open.empty() ? std::string("nothing") : "<" + open.back() + ">"));
            open.pop_back();
            out += "</" + name + ">";
            advanceTo(end + 1);
            return true;
        }
        std::string cls;
        bool hasClass = false;
        if (!attributes(name, inner.substr(i), cls, hasClass))
            return false;
        if (allowed->second.count(cls) == 0)
            return fail(hasClass ? "<" + name + "> may not carry class \"" + cls + "\""
                                 : "<" + name + "> needs a class here");
        if (name == "h1")
            ++headings;
        if (voidElements.count(name) == 0)
            open.push_back(name);
        out += "<" + name + (hasClass ? " class=\"" + cls + "\"" : "") + ">";
        advanceTo(end + 1);
        return true;
    }

    // Only class="..." is allowed, once, with a double-quoted value.
    bool attributes(const std::string& element, const std::string& rest, std::string& cls, bool& hasClass)
    {
        size_t i = 0;
        auto skipSpace = [&] { while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\n' || rest[i] == '\t')) ++i; };
        skipSpace();
        while (i < rest.size())
        {
            if (rest[i] == '/' && i + 1 == rest.size() && voidElements.count(element))
                return true;
            std::string attr;
            while (i < rest.size() && nameChar(rest[i]))
                attr += rest[i++];
            if (attr.empty())
                return fail("<" + element + "> holds something that is no attribute");
            if (attr != "class")
                return fail("the attribute " + attr + " is not allowed in the manual (on <" + element + ">)");
            if (hasClass)
                return fail("<" + element + "> carries class twice");
            if (i + 1 >= rest.size() || rest[i] != '=' || rest[i + 1] != '"')
                return fail("class on <" + element + "> needs a value in double quotes");
            const size_t close = rest.find('"', i + 2);
            if (close == std::string::npos)
                return fail("class on <" + element + "> is never closed");
            cls = rest.substr(i + 2, close - i - 2);
            hasClass = true;
            i = close + 1;
            skipSpace();
        }
        return true;
    }

    std::string file;
    std::string src;
    size_t pos = 0;
    int line = 1;
};

// A JavaScript string literal; everything outside printable ASCII is escaped, so the document
// reads the same whatever character set it is served with.
std::string jsString(const std::string& utf8)
{
    std::string out = "\"";
    for (size_t i = 0; i < utf8.size();)
    {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = c;
        size_t len = 1;
        // The text was checked to be UTF-8, so every sequence is whole.
        if (c >= 0xf0)
            cp = ((c & 0x07u) << 18) | ((utf8[i + 1] & 0x3fu) << 12) | ((utf8[i + 2] & 0x3fu) << 6) | (utf8[i + 3] & 0x3fu), len = 4;
        else if (c >= 0xe0)
            cp = ((c & 0x0fu) << 12) | ((utf8[i + 1] & 0x3fu) << 6) | (utf8[i + 2] & 0x3fu), len = 3;
        else if (c >= 0xc0)
            cp = ((c & 0x1fu) << 6) | (utf8[i + 1] & 0x3fu), len = 2;
        i += len;
        char buf[16];
        if (cp == '"' || cp == '\\')
        {
            out += '\\';
            out += static_cast<char>(cp);
        }
        else if (cp >= 0x20 && cp < 0x7f)
            out += static_cast<char>(cp);
        else if (cp >= 0x10000)
        {
            const uint32_t v = cp - 0x10000;
            std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", 0xd800u + (v >> 10), 0xdc00u + (v & 0x3ffu));
            out += buf;
        }
        else
        {
            std::snprintf(buf, sizeof buf, "\\u%04x", cp);
            out += buf;
        }
    }
    return out + "\"";
}

bool readFile(const char* path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool validUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();)
    {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size())
            return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        i += len;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s <output manual.js> <en.html> <id.html>\n", argv[0]);
        return 2;
    }
    const char* langs[] = {"en", "id"};
    std::string fragments[2];
    int headings[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
    {
        std::string src;
        if (!readFile(argv[2 + k], src))
        {
            std::fprintf(stderr, "manual: cannot read %s\n", argv[2 + k]);
            return 1;
        }
        if (!validUtf8(src))
        {
            std::fprintf(stderr, "%s: the manual must be UTF-8 text\n", argv[2 + k]);
            return 1;
        }
        Checker check(argv[2 + k], src);
        if (!check.run(fragments[k]))
        {
            std::fprintf(stderr, "%s:%d: %s\n", check.failure.file.c_str(), check.failure.line, check.failure.why.c_str());
            return 1;
        }
        headings[k] = check.headings;
    }
    if (headings[0] == 0 || headings[0] != headings[1])
    {
        std::fprintf(stderr, "manual: both languages need the same chapters (h1): en has %d, id has %d\n", headings[0],
                     headings[1]);
        return 1;
    }

    std::string js = "// Generated at build time from docs/manual/ by tools/manual/gen.cpp. Do not edit.\n"
                     "(function () {\n  'use strict';\n  window.RMAN = {\n";
    for (int k = 0; k < 2; ++k)
        js += std::string("    ") + langs[k] + ": " + jsString(fragments[k]) + (k == 0 ? ",\n" : "\n");
    js += "  };\n})();\n";

    std::string old;
    if (readFile(argv[1], old) && old == js)
        return 0;
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << js;
    if (!out)
    {
        std::fprintf(stderr, "manual: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
