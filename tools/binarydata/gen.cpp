// Turns the page documents into the program's resource table (BinaryData.h / BinaryData.cpp).
//
//   tolva-binarydata <output folder> <document>...
//
// Each document becomes one entry whose symbol name is its file name with every character that
// cannot stand in a C++ name (the dot, first of all) replaced by an underscore. Entries stand in
// ascending order of symbol name. Lookups switch on the 31-multiplier string hash of the name and
// then compare the whole name, so a hash collision can never serve the wrong document.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
struct Entry
{
    std::string symbol;
    std::string fileName;
    std::string bytes;
};

std::string symbolFor(const std::string& fileName)
{
    std::string s = fileName;
    for (char& c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            c = '_';
    if (s.empty() || (s[0] >= '0' && s[0] <= '9'))
        s.insert(s.begin(), '_');
    return s;
}

uint32_t nameHash(const std::string& s)
{
    uint32_t h = 0;
    for (unsigned char c : s)
        h = 31u * h + c;
    return h;
}

// A C string literal for a name we generated ourselves (letters, digits, '_', '.', '-').
std::string quoted(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c < 0x20 || c >= 0x7f)
        {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

bool writeIfChanged(const fs::path& path, const std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (in)
    {
        std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (old == text)
            return true;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <output folder> <document>...\n", argv[0]);
        return 2;
    }
    const fs::path outDir = argv[1];
    std::vector<Entry> entries;
    for (int i = 2; i < argc; ++i)
    {
        const fs::path src = argv[i];
        std::ifstream in(src, std::ios::binary);
        if (!in)
        {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        Entry e;
        e.fileName = src.filename().string();
        e.symbol = symbolFor(e.fileName);
        e.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.symbol < b.symbol; });
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].symbol == entries[i - 1].symbol)
        {
            std::fprintf(stderr, "two documents share the symbol %s\n", entries[i].symbol.c_str());
            return 1;
        }

    std::ostringstream h;
    h << "// Generated from web/ at build time by tools/binarydata/gen.cpp. Do not edit.\n"
         "#pragma once\n\nnamespace BinaryData\n{\n";
    for (const Entry& e : entries)
        h << "    extern const char* " << e.symbol << ";\n"
          << "    const int " << e.symbol << "Size = " << e.bytes.size() << ";\n";
    h << "\n    const int namedResourceListSize = " << entries.size() << ";\n"
         "    extern const char* namedResourceList[];\n"
         "    extern const char* originalFilenames[];\n\n"
         "    // The bytes of the entry with exactly this symbol name and their count; nullptr and 0\n"
         "    // for an unknown, empty or missing name.\n"
         "    const char* getNamedResource(const char* resourceNameUTF8, int& dataSizeInBytes);\n"
         "    // The file name of the entry with exactly this symbol name, or nullptr.\n"
         "    const char* getNamedResourceOriginalFilename(const char* resourceNameUTF8);\n"
         "}\n";

    std::ostringstream c;
    c << "// Generated from web/ at build time by tools/binarydata/gen.cpp. Do not edit.\n"
         "#include \"BinaryData.h\"\n\n#include <cstdint>\n#include <cstring>\n#include <initializer_list>\n\nnamespace\n{\n";
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const Entry& e = entries[i];
        // Bytes as numbers: documents may hold any byte, and a trailing NUL keeps the data usable as text.
        c << "const unsigned char data" << i << "[] = {";
        for (size_t k = 0; k < e.bytes.size(); ++k)
        {
            if (k % 24 == 0)
                c << "\n    ";
            c << static_cast<unsigned>(static_cast<unsigned char>(e.bytes[k])) << ',';
        }
        c << "\n    0};\n";
    }
    c << "\nuint32_t nameHash(const char* s)\n{\n    uint32_t h = 0;\n"
         "    while (*s != 0)\n        h = 31u * h + static_cast<unsigned char>(*s++);\n    return h;\n}\n"
         "} // namespace\n\nnamespace BinaryData\n{\n";
    for (size_t i = 0; i < entries.size(); ++i)
        c << "const char* " << entries[i].symbol << " = reinterpret_cast<const char*>(data" << i << ");\n";
    c << "\nconst char* namedResourceList[] = {";
    for (const Entry& e : entries)
        c << "\n    " << quoted(e.symbol) << ',';
    c << "\n    nullptr};\n\nconst char* originalFilenames[] = {";
    for (const Entry& e : entries)
        c << "\n    " << quoted(e.fileName) << ',';
    c << "\n    nullptr};\n\n"
         "namespace\n{\nint indexOf(const char* name)\n{\n"
         "    if (name == nullptr)\n        return -1;\n    int i = -1;\n    switch (nameHash(name))\n    {\n";
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const uint32_t hv = nameHash(entries[i].symbol);
        bool dup = false;
        for (size_t j = 0; j < i; ++j)
            dup = dup || nameHash(entries[j].symbol) == hv;
        if (dup)
            continue;
        c << "        case 0x" << std::hex << hv << std::dec << "u:\n";
        // Every entry sharing this hash is tried by its full name.
        c << "            for (int k : {";
        for (size_t j = i; j < entries.size(); ++j)
            if (nameHash(entries[j].symbol) == hv)
                c << j << ',';
        c << "})\n                if (std::strcmp(name, namedResourceList[k]) == 0)\n                    i = k;\n"
             "            break;\n";
    }
    c << "        default:\n            break;\n    }\n    return i;\n}\n} // namespace\n\n";
    c << "const char* getNamedResource(const char* resourceNameUTF8, int& dataSizeInBytes)\n{\n"
         "    static const int sizes[] = {";
    for (const Entry& e : entries)
        c << e.bytes.size() << ',';
    c << "0};\n    static const char* const datas[] = {";
    for (size_t i = 0; i < entries.size(); ++i)
        c << "reinterpret_cast<const char*>(data" << i << "),";
    c << "nullptr};\n"
         "    const int i = indexOf(resourceNameUTF8);\n"
         "    dataSizeInBytes = i < 0 ? 0 : sizes[i];\n"
         "    return i < 0 ? nullptr : datas[i];\n}\n\n"
         "const char* getNamedResourceOriginalFilename(const char* resourceNameUTF8)\n{\n"
         "    const int i = indexOf(resourceNameUTF8);\n"
         "    return i < 0 ? nullptr : originalFilenames[i];\n}\n} // namespace BinaryData\n";

    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (!writeIfChanged(outDir / "BinaryData.h", h.str()) || !writeIfChanged(outDir / "BinaryData.cpp", c.str()))
    {
        std::fprintf(stderr, "cannot write into %s\n", outDir.string().c_str());
        return 1;
    }
    return 0;
}
