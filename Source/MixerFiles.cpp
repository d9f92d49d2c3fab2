/*
 * Saves and reopens mixer states as JSON files, both at a path the user picks and in a history
 * folder with one subfolder per phone. The page's calls enter through invoke by name, and their
 * answers go back as JSON. States pass through check before writing and after reading, so both
 * directions share one set of rules. The history has no index: its file names carry time, count
 * and kind, and listing, recall and trimming work from those names. Between calls the object
 * remembers the last dialog folder and the last time stamp with its count.
 */
#include "MixerFiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "Wire.h"

using mixerfiles::json;

namespace
{
const std::string notAMixerFile = "bukan file mixer Tolva";
const std::string damaged = "file rusak atau terpotong";

std::string refusedAt(const std::string& what, const std::string& key)
{
    // The key is the file's own text: cut short, it still says where the damage is.
    return what + " (" + wire::lineOf(json(key.substr(0, 64))) + ")";
}

// The limit counts bytes of UTF-8, not characters, so accented text reaches it sooner.
bool isText(const json& v, size_t maxBytes)
{
    return v.is_string() && v.get_ref<const std::string&>().size() <= maxBytes;
}

// A value the mirror can hold: a finite number, a truth value, a text, or a short list of texts.
bool isStateValue(const json& v)
{
    // A state handed over in memory can hold NaN or infinity, which JSON cannot express: dump
    // would write null, and this same check would then refuse the file on reading.
    if (v.is_number())
        return !v.is_number_float() || std::isfinite(v.get<double>());
    if (v.is_boolean())
        return true;
    if (v.is_string())
        return isText(v, mixerfiles::maxTextBytes);
    // Null and objects end here as well, since neither is an array. An empty list passes.
    if (!v.is_array() || v.size() > mixerfiles::maxListItems)
        return false;
    return std::all_of(v.begin(), v.end(), [](const json& item) { return isText(item, mixerfiles::maxKeyBytes); });
}

// Returns the reason for a refusal, or an empty string when the part is acceptable. Names other
// than "strips" are not checked against a list; their values only have to be short texts.
std::string fromFault(const json& from)
{
    if (!from.is_object())
        return damaged + ": \"from\"";
    for (const auto& [key, value] : from.items())
    {
        if (key == "strips")
        {
            if (!value.is_object() || value.size() > 64)
                return damaged + ": \"from\"";
            for (const auto& [strip, name] : value.items())
                if (strip.size() > mixerfiles::maxKeyBytes || !isText(name, mixerfiles::maxFromBytes))
                    return damaged + ": \"from\"";
        }
        else if (!isText(value, mixerfiles::maxFromBytes))
            return damaged + ": \"from\"";
    }
    return {};
}

// Serves both maps: with flags set the values must be booleans, otherwise anything isStateValue
// accepts. It stops at the first bad entry and names its key, so the user sees one place and not a
// list.
std::string mapFault(const json& map, const char* name, bool flags)
{
    if (!map.is_object())
        return damaged + ": \"" + name + "\"";
    if (map.size() > mixerfiles::maxKeys)
        return "file terlalu banyak isinya";
    for (const auto& [key, value] : map.items())
    {
        if (key.empty() || key.size() > mixerfiles::maxKeyBytes)
            return refusedAt("kunci tidak sah", key);
        if (flags ? !value.is_boolean() : !isStateValue(value))
            return refusedAt("nilai tidak sah", key);
    }
    return {};
}

// An id is 13 digits of milliseconds, a 3-digit count and the kind, as in 1700000000000-000-start.
// The fixed widths make text order equal time order. Ids from the page become part of a path, and
// one with a slash or a dot does not match.
bool validId(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{13}-\\d{3}-(start|change)$"));
    return pattern.match(id).hasMatch();
}

struct Entry
{
    QString path;
    QString phone;
    QString id;
    long long bytes = 0;
};

// Sorted by name, which means oldest first; overCount and mxHistory depend on that order. Files
// whose names are not valid ids are left out, so trimming never deletes them. A folder that does
// not exist gives an empty list.
std::vector<Entry> entriesIn(const QDir& folder)
{
    std::vector<Entry> list;
    for (const QFileInfo& f : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        if (validId(f.completeBaseName()))
            list.push_back({f.absoluteFilePath(), folder.dirName(), f.completeBaseName(), f.size()});
    return list;
}

// Turns the page's suggestion into a plain file name for the dialog: "Live: A/B" becomes "Live AB"
// plus the suffix.
QString safeFileName(const std::string& suggested)
{
    QString name = QString::fromStdString(suggested).left(100);
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c == '/' || c == '\\' || c == ':'; });
    name = name.trimmed();
    // Tested after the removal and the trimming, because those can leave nothing or bring a dot to
    // the front. A name like ".x" is replaced whole, not just stripped of its dot.
    if (name.isEmpty() || name.startsWith('.'))
        name = QStringLiteral("mixer");
    const QString suffix = QStringLiteral(".") + QLatin1String(mixerfiles::fileSuffix);
    return name.endsWith(suffix) ? name : name + suffix;
}

// An empty reason is what the callers send when the user cancels the dialog, so the page can tell
// that from a real failure.
json refusal(const std::string& why)
{
    json r;
    r["ok"] = false;
    r["why"] = why;
    return r;
}

// A missing argument reads as null, so callers need only their type checks. The static null lets
// the function return a reference in both cases; it refers into params otherwise, and must not
// outlive it.
const json& param(const json& params, size_t i)
{
    static const json none;
    return params.is_array() && i < params.size() ? params[i] : none;
}
} // namespace

namespace mixerfiles
{
// Takes the file by value and moves it into the result when it passes; a refusal carries null and
// the reason. The format is tested first, so a foreign JSON file is called foreign and not
// damaged.
Checked check(json file)
{
    if (!file.is_object() || !file.contains("format") || file["format"] != formatName)
        return {json(), notAMixerFile};
    // The integer test is needed because the library compares numbers across types: a version
    // written as a float, such as 1.0, would equal the integer 1.
    if (!file.contains("version") || !file["version"].is_number_integer() || file["version"] != formatVersion)
        return {json(), "versi file mixer tidak dikenal"};
    // Unknown parts are refused rather than ignored. A new top-level part must therefore be added
    // to this list, or files that carry it will not open.
    for (const auto& [key, value] : file.items())
        if (key != "format" && key != "version" && key != "from" && key != "st" && key != "byp")
            return {json(), refusedAt(damaged + ": bagian tidak dikenal", key)};
    // Only "from" may be absent; both maps must be there, even if empty.
    if (!file.contains("st") || !file.contains("byp"))
        return {json(), damaged};
    std::string why = file.contains("from") ? fromFault(file["from"]) : std::string();
    if (why.empty())
        why = mapFault(file["st"], "st", false);
    if (why.empty())
        why = mapFault(file["byp"], "byp", true);
    if (!why.empty())
        return {json(), why};
    return {std::move(file), {}};
}

Checked checkText(std::string_view bytes)
{
    if (bytes.size() > static_cast<size_t>(maxFileBytes))
        return {json(), "file terlalu besar (lebih dari 8 MiB)"};
    // Looks at the raw text, so input nested too deeply is turned away before a tree is built from
    // it.
    if (!wire::shallowEnough(bytes, maxNesting))
        return {json(), notAMixerFile + ": bersarang terlalu dalam"};
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, which
    // must be tested before any other use.
    json parsed = json::parse(bytes, nullptr, false);
    if (parsed.is_discarded())
        return {json(), damaged};
    return check(std::move(parsed));
}

Checked readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {json(), "file tidak bisa dibuka"};
    if (f.size() > maxFileBytes)
        return {json(), "file terlalu besar (lebih dari 8 MiB)"};
    // A file that grows while it is read is cut at the bound, and then refused as too large.
    const QByteArray bytes = f.read(maxFileBytes + 1);
    return checkText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// Invalid UTF-8 inside a text is written as the replacement character; with the default handler
// dump would throw.
std::string fileText(const json& file)
{
    // One key to a line: a file a person can read and compare.
    return file.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

// QSaveFile writes to a temporary file and puts it in place on commit. On either early return the
// destructor discards that file, so an existing file at the path keeps its old content.
bool writeFile(const QString& path, const std::string& text)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        return false;
    return out.commit();
}
} // namespace mixerfiles

// The language is a function and not a flag: it is asked again for each dialog title, so a change
// takes effect at the next dialog.
MixerFiles::MixerFiles(QString historyFolder_, PickPath pick_, std::function<bool()> english_, long long historyBound_)
    : historyFolder(std::move(historyFolder_)), pick(std::move(pick_)), english(std::move(english_)),
      historyBound(historyBound_)
{
}

// An empty optional means the name is not handled here, which differs from a call that failed. The
// bool of mxKeep becomes a JSON true or false.
std::optional<json> MixerFiles::invoke(const std::string& name, const json& params)
{
    if (name == "mxSave")
        return mxSave(params);
    if (name == "mxOpen")
        return mxOpen();
    if (name == "mxKeep")
        return mxKeep(params);
    if (name == "mxHistory")
        return mxHistory(params);
    if (name == "mxRecall")
        return mxRecall(params);
    return std::nullopt;
}

json MixerFiles::mxSave(const json& params)
{
    // The page's own file goes through the same check as one read back: nothing is written
    // that could not be opened again.
    mixerfiles::Checked c = mixerfiles::check(param(params, 0));
    if (!c.ok())
        return refusal(c.why);
    const json& nameArg = param(params, 1);
    const QString name = safeFileName(nameArg.is_string() ? nameArg.get<std::string>() : std::string());
    const QString title = english() ? QStringLiteral("Save mixer to file") : QStringLiteral("Simpan mixer ke file");
    const QString start = lastFolder.isEmpty() ? QDir::homePath() : lastFolder;
    // Every member is bounded, but not their sum: a file that could not be read back is not written.
    const std::string text = mixerfiles::fileText(c.file);
    // Measured before the dialog opens, so the user is not asked for a path that could not be
    // used.
    if (text.size() > static_cast<size_t>(mixerfiles::maxFileBytes))
        return refusal("file terlalu besar (lebih dari 8 MiB)");
    const QString path = pick(true, QDir(start).filePath(name), title);
    if (path.isEmpty())
        return refusal("");
    // Remembered before the write, so after a failure the next dialog still starts in the chosen
    // folder. mxOpen shares this value.
    lastFolder = QFileInfo(path).absolutePath();
    if (!mixerfiles::writeFile(path, text))
        return refusal("file tidak bisa ditulis");
    json r;
    r["ok"] = true;
    r["name"] = QFileInfo(path).fileName().toStdString();
    return r;
}

// Only hands the checked content back in the reply; nothing in the history changes.
json MixerFiles::mxOpen()
{
    const QString title = english() ? QStringLiteral("Open mixer file") : QStringLiteral("Buka file mixer");
    const QString path = pick(false, lastFolder.isEmpty() ? QDir::homePath() : lastFolder, title);
    if (path.isEmpty())
        return refusal("");
    lastFolder = QFileInfo(path).absolutePath();
    mixerfiles::Checked c = mixerfiles::readFile(path);
    if (!c.ok())
        return refusal(c.why);
    json r;
    r["ok"] = true;
    r["name"] = QFileInfo(path).fileName().toStdString();
    r["file"] = std::move(c.file);
    return r;
}

// An empty result means there is no usable id, and callers must stop on it: joined to a file name,
// it would point outside the phone's own folder.
QString MixerFiles::phoneFolder(const json& uid) const
{
    // The phone id names a folder: only its hexadecimal digits, as the pairing keeps it.
    const std::string hex = wire::hexOnly(uid.is_string() ? uid.get<std::string>() : std::string(), 32);
    return hex.empty() ? QString() : historyFolder + QLatin1Char('/') + QString::fromStdString(hex);
}

bool MixerFiles::mxKeep(const json& params)
{
    const QString folder = phoneFolder(param(params, 0));
    const json& kind = param(params, 1);
    // Comparing the JSON value with the two texts also rules out other types, so the later
    // conversion of kind to a string cannot throw.
    if (folder.isEmpty() || !(kind == "start" || kind == "change"))
        return false;
    mixerfiles::Checked c = mixerfiles::check(param(params, 2));
    if (!c.ok())
        return false;
    const std::string text = mixerfiles::fileText(c.file);
    if (text.size() > static_cast<size_t>(mixerfiles::maxFileBytes) || !QDir().mkpath(folder))
        return false;
    // Names sort by time: milliseconds, then a count for states kept within one millisecond.
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // Three states kept in the same millisecond get the counts 000, 001 and 002; the next new
    // millisecond starts again at 000.
    sameStampCount = now == lastStamp ? sameStampCount + 1 : 0;
    lastStamp = now;
    // The count is held at 999 because a fourth digit would break the pattern in validId, and the
    // entry would vanish from listing and trimming.
    const QString id = QStringLiteral("%1-%2-%3")
                           .arg(now, 13, 10, QLatin1Char('0'))
                           .arg(std::min(sameStampCount, 999), 3, 10, QLatin1Char('0'))
                           .arg(QString::fromStdString(kind.get<std::string>()));
    if (!mixerfiles::writeFile(folder + QLatin1Char('/') + id + QStringLiteral(".json"), text))
        return false;
    // Runs after the write, so the new state is counted against both limits.
    trimHistory();
    return true;
}

namespace
{
// The entries of one phone over its count, oldest first; the two newest starts are never among
// them (this session's and the one before: the state a user goes back to).
std::vector<Entry> overCount(const std::vector<Entry>& mine)
{
    std::vector<bool> keep(mine.size(), false);
    int starts = 0;
    // Walks from the newest entry back and marks the first two starts it meets. The index is
    // tested before it is lowered, so entry 0 is visited and an empty list is skipped.
    for (size_t i = mine.size(); i-- > 0 && starts < 2;)
        if (mine[i].id.endsWith(QLatin1String("-start")))
            keep[i] = ++starts > 0;
    std::vector<Entry> drop;
    size_t count = mine.size();
    // Protected entries still count towards the limit. Were it 3, then start, change, start,
    // change, change would lose entries 1 and 3, leaving both starts and the newest change.
    for (size_t i = 0; i < mine.size() && count > mixerfiles::historyPerPhone; ++i)
        if (!keep[i])
        {
            drop.push_back(mine[i]);
            --count;
        }
    return drop;
}
} // namespace

// Works in two passes over the disk: first the count per phone, then the total size of what is
// left.
void MixerFiles::trimHistory() const
{
    std::vector<Entry> all;
    for (const QFileInfo& phone : QDir(historyFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        const std::vector<Entry> mine = entriesIn(QDir(phone.absoluteFilePath()));
        const std::vector<Entry> drop = overCount(mine);
        for (const Entry& e : drop)
            QFile::remove(e.path);
        for (const Entry& e : mine)
            if (std::none_of(drop.begin(), drop.end(), [&](const Entry& d) { return d.path == e.path; }))
                all.push_back(e);
    }
    // Over the bound for all phones together: the oldest states go first, whichever phone's.
    std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    long long total = 0;
    for (const Entry& e : all)
        total += e.bytes;
    // The newest state stays even if it alone is over the bound. Sizes 5, 4 and 3 with a bound of
    // 7 lose only the first, since 12 - 5 = 7 is no longer over. Starts have no protection in this
    // pass.
    for (size_t i = 0; i + 1 < all.size() && total > historyBound; ++i)
    {
        QFile::remove(all[i].path);
        total -= all[i].bytes;
    }
}

// Lists the newest first, from names and sizes alone. No file is opened, so a damaged one still
// appears and is refused only on recall.
json MixerFiles::mxHistory(const json& params) const
{
    json list = json::array();
    const QString folder = phoneFolder(param(params, 0));
    if (folder.isEmpty())
        return list;
    std::vector<Entry> mine = entriesIn(QDir(folder));
    for (auto it = mine.rbegin(); it != mine.rend(); ++it)
    {
        json e;
        e["id"] = it->id.toStdString();
        e["time"] = it->id.left(13).toLongLong();
        // Takes everything from the third dash-separated field on, so 1700000000000-000-start
        // gives "start".
        e["kind"] = it->id.section('-', 2).toStdString();
        e["bytes"] = it->bytes;
        list.push_back(std::move(e));
    }
    return list;
}

json MixerFiles::mxRecall(const json& params) const
{
    const QString folder = phoneFolder(param(params, 0));
    const json& id = param(params, 1);
    if (folder.isEmpty() || !id.is_string() || !validId(QString::fromStdString(id.get<std::string>())))
        return refusal("riwayat tidak dikenal");
    const QString path = folder + QLatin1Char('/') + QString::fromStdString(id.get<std::string>()) + QStringLiteral(".json");
    // Checked again although mxKeep checked it before writing, because the file may have changed
    // on disk since.
    mixerfiles::Checked c = mixerfiles::readFile(path);
    if (!c.ok())
        return refusal(c.why);
    json r;
    r["ok"] = true;
    r["name"] = id;
    r["file"] = std::move(c.file);
    return r;
}
