// The resource table generated from web/ and the provider's path rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BinaryData.h"
#include "ResourceProvider.h"

namespace fs = std::filesystem;

namespace
{
// A document as the build takes it: the generated ones (the manual) from the build's web folder,
// the others from web/.
fs::path documentPath(const std::string& name)
{
    // A generated document wins over one of the same name in web/.
    const fs::path generated = fs::path(TOLVA_GENERATED_WEB_DIR) / name;
    return fs::exists(generated) ? generated : fs::path(TOLVA_WEB_DIR) / name;
}

std::string fileBytes(const std::string& name)
{
    // Binary mode keeps Windows from changing line endings, which would make equal files look
    // different. A file that cannot be opened reads as empty text, so the comparison fails and
    // nothing is thrown.
    std::ifstream in(documentPath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST(ResourceTable, holdsTheNineDocumentsInSymbolOrderWithTheirBytes)
{
    const std::vector<std::string> symbols = {"common_css", "common_js", "i18n_js", "index_html", "manual_js",
                                              "mixer_js",   "remote_css", "remote_js", "strip_js"};
    // Fatal, because the loop reads nine entries and a shorter table would be read past its end.
    ASSERT_EQ(BinaryData::namedResourceListSize, 9);
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(symbols[i]);
        EXPECT_EQ(BinaryData::namedResourceList[i], symbols[i]);
        std::string file = symbols[i];
        // Only the last underscore becomes a dot: common_css gives common.css.
        file[file.rfind('_')] = '.';
        EXPECT_EQ(BinaryData::originalFilenames[i], file);
        // A size no resource can have, so a call that forgets to set it is noticed.
        int size = -1;
        const char* data = BinaryData::getNamedResource(symbols[i].c_str(), size);
        ASSERT_NE(data, nullptr);
        const std::string onDisk = fileBytes(file);
        // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not two whole
        // documents.
        EXPECT_TRUE(std::string(data, static_cast<size_t>(size)) == onDisk)
            << "table holds " << size << " bytes, " << documentPath(file) << " has " << onDisk.size();
        EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename(symbols[i].c_str()), file);
    }
}

TEST(ResourceTable, followsWhateverDocumentsWebHolds)
{
    std::vector<std::string> onDisk;
    // Only the top level of each folder is listed. A name present in both folders would count
    // twice and no longer match the table.
    for (const char* dir : {TOLVA_WEB_DIR, TOLVA_GENERATED_WEB_DIR})
        for (const auto& e : fs::directory_iterator(dir))
        {
            const std::string ext = e.path().extension().string();
            if (ext == ".html" || ext == ".css" || ext == ".js")
                onDisk.push_back(e.path().filename().string());
        }
    std::vector<std::string> inTable(BinaryData::originalFilenames,
                                     BinaryData::originalFilenames + BinaryData::namedResourceListSize);
    // Directory order is unspecified, so both lists are sorted before they are compared.
    std::sort(onDisk.begin(), onDisk.end());
    std::sort(inTable.begin(), inTable.end());
    EXPECT_EQ(inTable, onDisk);
}

TEST(ResourceTable, anUnknownEmptyOrMissingNameGivesNothing)
{
    // Near misses of index_html: the file name in place of the symbol, a capital, a missing letter
    // and a trailing space. The lookup wants the exact symbol.
    for (const char* name : {"", "index.html", "Index_html", "index_htm", "index_html ", "nothing"})
    {
        SCOPED_TRACE(name);
        // Starts at a wrong value, so the 0 below proves that a failed lookup resets the size.
        int size = 123;
        EXPECT_EQ(BinaryData::getNamedResource(name, size), nullptr);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename(name), nullptr);
    }
    int size = 123;
    EXPECT_EQ(BinaryData::getNamedResource(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename(nullptr), nullptr);
}

TEST(ResourceProvider, answersEachPathByThePathRules)
{
    struct Case
    {
        const char* path;
        const char* document; // nullptr: no resource
        const char* mime;
    };
    // The query is cut at the first question mark, so "/remote.js?v=1?x" asks for remote.js. Text
    // without a slash, or nothing after it, means index.html. What remains must be an exact
    // document name: capitals, folders, a second slash and percent codes are not translated.
    const Case cases[] = {
        {"/", "index.html", "text/html"},
        {"", "index.html", "text/html"},
        {"index.html", "index.html", "text/html"}, // no slash: the whole text is dropped
        {"remote.js", "index.html", "text/html"},
        {"/index.html", "index.html", "text/html"},
        {"/index.html?lang=id", "index.html", "text/html"},
        {"/index.html?lang=en", "index.html", "text/html"},
        {"/?lang=en", "index.html", "text/html"},
        {"/remote.js", "remote.js", "text/javascript"},
        {"/remote.js?v=1?x", "remote.js", "text/javascript"},
        {"/common.css", "common.css", "text/css"},
        {"/common.js", "common.js", "text/javascript"},
        {"/i18n.js", "i18n.js", "text/javascript"},
        {"/Index.html", nullptr, nullptr},
        {"/sub/common.js", nullptr, nullptr},
        {"//common.js", nullptr, nullptr},
        {"/favicon.ico", nullptr, nullptr},
        {"/remote.js/", nullptr, nullptr},
        {"/../web/remote.js", nullptr, nullptr},
        {"/%72emote.js", nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const auto r = provideResource(c.path);
        if (c.document == nullptr)
        {
            EXPECT_FALSE(r.has_value());
            // There is no document to compare, and r holds no value to read.
            continue;
        }
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(r->data == fileBytes(c.document)) << "not the bytes of " << c.document;
        EXPECT_EQ(r->mimeType, c.mime);
    }
    // A NUL inside the path never lets a longer name pass as a shorter one.
    EXPECT_FALSE(provideResource(std::string_view("/index.html\0.png", 16)).has_value());
}

TEST(ResourceProvider, typeFollowsTheNamesEnding)
{
    // Only the last ending counts and its case matters: a.html.js is a script and a.HTML is
    // unknown. A name that is just "html" has no dot and so no ending.
    const std::pair<const char*, const char*> cases[] = {
        {"a.html", "text/html"},          {"a.js", "text/javascript"},         {"a.css", "text/css"},
        {"a.HTML", "application/octet-stream"}, {"a.json", "application/octet-stream"},
        {"a.html.js", "text/javascript"}, {"html", "application/octet-stream"}, {"a.png", "application/octet-stream"},
    };
    for (const auto& [name, mime] : cases)
        EXPECT_EQ(mimeTypeFor(name), mime) << name;
}
