// Mixer files on the computer: the whole mirror of a phone's mixer written to a file the user
// picks, read back from one, and a history of the phone's states kept in the settings folder.
// Knows nothing of widgets: the system's file dialog comes in as a function, so this runs in
// tests without a display.
//
// A file is checked whole, here, before the page sees any of it: its size before it is read,
// its nesting before it is parsed, then its shape (the members a mixer file has, each of its
// type and size). What the keys and values mean (key families, plug-ins, ranges) is checked by
// the page, which holds the plug-in catalogue, before it uses any of them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QString>
#include <nlohmann/json.hpp>

namespace mixerfiles
{
using json = nlohmann::ordered_json;

inline constexpr const char* formatName = "tolva-mixer";
inline constexpr int formatVersion = 1;
inline constexpr const char* fileSuffix = "tolvamix";
// A full state of every strip with every slot and send filled is about 200 KiB; this leaves
// room for phones with more, and keeps a file that is no mixer from being read into memory.
inline constexpr long long maxFileBytes = 8LL * 1024 * 1024;
// file > st > key > list of texts is the deepest a mixer file goes.
inline constexpr int maxNesting = 4;
inline constexpr size_t maxKeys = 20000;
inline constexpr size_t maxKeyBytes = 200;
inline constexpr size_t maxTextBytes = 4096;
inline constexpr size_t maxListItems = 64;
inline constexpr size_t maxFromBytes = 200;
// The history: this many states per phone, and this many bytes for all phones together.
inline constexpr size_t historyPerPhone = 50;
inline constexpr long long historyBytes = 64LL * 1024 * 1024;

// A file's content once checked: `file` when it is a mixer file, else `why` says, in the page's
// language (Indonesian), why it was refused.
struct Checked
{
    json file;
    std::string why;
    bool ok() const { return why.empty(); }
};

// The shape of a mixer file: {"format","version","from","st","byp"} and nothing else.
Checked check(json file);
// Bytes of a file: size, nesting, JSON, then check().
Checked checkText(std::string_view bytes);
// A file on disk: its size is looked at before a byte is read.
Checked readFile(const QString& path);
// A file's text as written: one member to a line.
std::string fileText(const json& file);
// Writes a temporary file beside `path` and renames it over, so a crash never leaves half a file.
bool writeFile(const QString& path, const std::string& text);
} // namespace mixerfiles

class MixerFiles
{
public:
    using json = mixerfiles::json;
    // Asks the user for a path: to save to (with a suggested file name) or to open. An empty
    // answer is a cancelled dialog.
    using PickPath = std::function<QString(bool save, const QString& suggestedName, const QString& title)>;

    // `historyFolder` holds one folder per phone id; `english` says which language the dialog's
    // title is in; `historyBound` is the bytes all phones' states may take together.
    MixerFiles(QString historyFolder, PickPath pick, std::function<bool()> english,
               long long historyBound = mixerfiles::historyBytes);

    // The native function `name` with the page's arguments; nothing when the name is not one of
    // this object's ("mxSave", "mxOpen", "mxKeep", "mxHistory", "mxRecall").
    std::optional<json> invoke(const std::string& name, const json& params);

    // [file, suggested name] -> {"ok":true,"name"} | {"ok":false,"why"} ("why" empty: cancelled).
    json mxSave(const json& params);
    // [] -> {"ok":true,"name","file"} | {"ok":false,"why"}.
    json mxOpen();
    // [phone id, "start" | "change", file] -> true when kept.
    bool mxKeep(const json& params);
    // [phone id] -> [{"id","time","kind","bytes"}], newest first.
    json mxHistory(const json& params) const;
    // [phone id, entry id] -> as mxOpen.
    json mxRecall(const json& params) const;

private:
    QString phoneFolder(const json& uid) const;
    void trimHistory() const;

    QString historyFolder;
    PickPath pick;
    std::function<bool()> english;
    long long historyBound;
    QString lastFolder; // where the last dialog ended, for the next one to start
    long long lastStamp = 0;
    int sameStampCount = 0;
};
