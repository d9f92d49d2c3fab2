// The manual generator: what it makes of the manual's source, and the markup it refuses.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Runs the manual generator as a separate process on small HTML sources and judges it by exit
// status, printed complaint and written document. A test hands a fragment to generateEnglish(),
// which pairs it with a fixed second language; generate() then runs the program through the shell
// and gathers the results in a GenRun. Accepted input is checked by searching the written
// JavaScript, refused input by status 1 and the complaint's text. The sources and manual.js share
// one temporary directory per test, so an old document must go before the next run.
struct GenRun
{
    // Stays -1 when the command could not be started or did not exit normally, which matches
    // neither the 0 of success nor the 1 of a refusal.
    int status = -1;
    std::string output; // what the generator printed (its complaint, if any)
    std::string js;     // the document it wrote
};

class ManualGen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test's name together keep test processes that run side by side
        // out of each other's files.
        dir = fs::temp_directory_path() / ("tolva-manual-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path write(const std::string& name, const std::string& text)
    {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the generator opens it. Binary mode keeps line breaks and invalid bytes exactly
        // as given.
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }

    // Takes full paths, so that sources outside the temporary directory work too; the output still
    // goes to that directory. The program expects the output path first, then the two languages.
    GenRun generate(const fs::path& en, const fs::path& id)
    {
        const fs::path out = dir / "manual.js";
        // One test may call this many times. A manual.js left by an earlier run would be read
        // below as the output of a run that wrote none.
        fs::remove(out);
        // The quotes keep a path with spaces in one argument. popen reads standard output alone,
        // so 2>&1 is what brings complaints on standard error into output.
        const std::string cmd = std::string("'") + TOLVA_MANUAL_PROGRAM + "' '" + out.string() + "' '" + en.string() +
                                "' '" + id.string() + "' 2>&1";
        GenRun r;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (p == nullptr)
            return r;
        std::array<char, 512> buf{};
        size_t n = 0;
        // Reads to the end before pclose, so the generator is not cut off while still printing. A
        // read may fill part of the buffer, hence the append of n bytes.
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
            r.output.append(buf.data(), n);
        // pclose gives a wait status, not the exit code; the macros take the code out of it.
        const int st = ::pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        // If no document was written, the stream fails to open and the iterators meet at once,
        // leaving js empty. An empty file would look the same.
        std::ifstream in(out, std::ios::binary);
        r.js.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return r;
    }

    // A fragment in one language against a plain, valid other language.
    GenRun generateEnglish(const std::string& fragment)
    {
        // The second language has one h1, so a fragment meant to pass needs one as well: the
        // chapter counts are compared. The name en.html matters, as the complaints quote it.
        return generate(write("en.html", fragment), write("id.html", "<div class=\"ms\"><h1>0. Tentang</h1></div>"));
    }

    fs::path dir;
};

// Holds the elements and classes the generator should accept, plus what it must transform: a
// comment, line breaks between elements, and a character outside ASCII.
const char* valid = "<!-- a note for the writer -->\n"
                    "<div class=\"ms\">\n<h1>0. About</h1>\n<p>Press <b>Connect</b>, then <kbd>Enter</kbd>; see "
                    "<i>Appendix A</i> &amp; <code>a &lt; b</code>.<br>Next line.</p>\n"
                    "<ul><li class=\"small\">one</li></ul><ol><li>two</li></ol>\n"
                    "<table><tr><th>Key</th></tr><tr><td class=\"small\">x</td></tr></table>\n"
                    "<h2>Sub</h2><h3>Subsub</h3><div class=\"note\">n</div><div class=\"note warn\">w ›</div>\n"
                    "</div>\n";
} // namespace

TEST_F(ManualGen, theAllowedVocabularyBecomesWindowRmanWithCommentsAndLineBreaksGone)
{
    const GenRun r = generateEnglish(valid);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.js.find("window.RMAN = {"), std::string::npos);
    // The comment and the line break after it vanish, so the text begins at the div, while the
    // line break inside the div becomes a single space. Quotes are escaped for the JavaScript
    // string.
    EXPECT_NE(r.js.find("en: \"<div class=\\\"ms\\\"> <h1>0. About</h1> <p>Press <b>Connect</b>"), std::string::npos)
        << r.js;
    EXPECT_NE(r.js.find("<code>a &lt; b</code>.<br>Next line."), std::string::npos);
    // Non-ASCII goes out escaped, so the document reads the same in any character set.
    EXPECT_NE(r.js.find("w \\u203a"), std::string::npos);
    EXPECT_NE(r.js.find("id: \"<div class=\\\"ms\\\"><h1>0. Tentang</h1></div>\""), std::string::npos);
    EXPECT_EQ(r.js.find("a note for the writer"), std::string::npos);
    EXPECT_EQ(r.js.find("\n<"), std::string::npos);
}

TEST_F(ManualGen, refusesEveryElementAttributeAndClassOutsideTheVocabulary)
{
    struct Case
    {
        const char* fragment;
        const char* complaint;
    };
    const Case cases[] = {
        {"<div class=\"ms\"><h1>A</h1><script>alert(1)</script></div>", "the element <script> is not allowed"},
        {"<div class=\"ms\"><h1>A</h1><p>a <span>b</span></p></div>", "the element <span> is not allowed"},
        {"<div class=\"ms\"><h1>A</h1><a>link</a></div>", "the element <a> is not allowed"},
        {"<div class=\"ms\"><h1>A</h1><img></div>", "the element <img> is not allowed"},
        {"<div class=\"ms\"><h1 onclick=\"x()\">A</h1></div>", "the attribute onclick is not allowed"},
        {"<div class=\"ms\"><h1>A</h1><p style=\"color:red\">b</p></div>", "the attribute style is not allowed"},
        {"<div class=\"ms\"><h1 id=\"x\">A</h1></div>", "the attribute id is not allowed"},
        {"<div class=\"ms\"><h1>A</h1><p class=\"note\">b</p></div>", "<p> may not carry class \"note\""},
        {"<div class=\"evil\"><h1>A</h1></div>", "<div> may not carry class \"evil\""},
        {"<div><h1>A</h1></div>", "<div> needs a class here"},
        {"<div class=\"ms\"><h1>A</h1><p class=x>b</p></div>", "needs a value in double quotes"},
        {"<div class=\"ms\"><h1>A</h1><p>b</div>", "</div> closes <p>"},
        {"<div class=\"ms\"><h1>A</h1><p>b</p>", "<div> is never closed"},
        {"<div class=\"ms\"><h1>A</h1><p>a < b</p></div>", "a '<' that starts no element"},
        {"<div class=\"ms\"><h1>A</h1><p>a > b</p></div>", "a stray '>'"},
        {"<div class=\"ms\"><h1>A</h1><p>Q&A</p></div>", "a bare '&'"},
        {"<div class=\"ms\"><h1>A</h1><p>&copy;</p></div>", "the entity &copy; is not allowed"},
        {"<div class=\"ms\"><h1>A</h1><!-- open</div>", "a comment is never closed"},
    };
    for (const Case& c : cases)
    {
        // The checks below are shared by the whole table; the trace puts the failing fragment in
        // the message.
        SCOPED_TRACE(c.fragment);
        const GenRun r = generateEnglish(c.fragment);
        // Exactly 1, since a shell that cannot find the program reports 127, which must not pass
        // for a refusal.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(c.complaint), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("en.html:1:"), std::string::npos) << r.output;
        EXPECT_TRUE(r.js.empty()) << "no manual.js is written when the source is refused";
    }
}

TEST_F(ManualGen, namesTheLineOfTheFault)
{
    const GenRun r = generateEnglish("<div class=\"ms\">\n<h1>A</h1>\n\n<p>fine</p>\n<p><u>not</u></p>\n</div>\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("en.html:5: the element <u> is not allowed in the manual"), std::string::npos) << r.output;
}

TEST_F(ManualGen, refusesLanguagesWithDifferentChaptersAndTextThatIsNotUtf8)
{
    GenRun r = generate(write("en.html", "<div class=\"ms\"><h1>A</h1><h1>B</h1></div>"),
                     write("id.html", "<div class=\"ms\"><h1>A</h1></div>"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("en has 2, id has 1"), std::string::npos) << r.output;

    // The byte FF occurs nowhere in valid UTF-8. The escape ends at the '<', which is no hex
    // digit, so just one byte is inserted.
    r = generateEnglish("<div class=\"ms\"><h1>A\xff</h1></div>");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("must be UTF-8"), std::string::npos) << r.output;
}

TEST_F(ManualGen, theManualOfTheProgramPasses)
{
    const fs::path src = TOLVA_MANUAL_DIR;
    const GenRun r = generate(src / "en.html", src / "id.html");
    EXPECT_EQ(r.status, 0) << r.output;
}
