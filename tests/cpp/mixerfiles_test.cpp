// Mixer files and the history of states: written whole or not at all, refused with a reason
// when they are not a mixer file, and the history kept within its bounds across restarts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "MixerFiles.h"
#include "Pairing.h"

using mixerfiles::json;

namespace
{
// Exercises saving, opening and history through the same calls the page makes: JSON lists of
// arguments in, JSON answers out. The fixture replaces the file dialog with a function that
// returns a path chosen by the test, and keeps files and history in a temporary directory. Most
// refusals start from this valid document with one thing changed, so the reason given can be tied
// to that change. A restart is played by a second MixerFiles on the same history directory.
json sampleFile()
{
    return json::parse(R"({"format":"tolva-mixer","version":1,
        "from":{"phone":"HP Budi","phoneVer":"1.0.0","program":"1.0.7","time":"2026-12-21T10:00:00Z",
                "strips":{"Mic 1":"Vokal"}},
        "st":{"FADER|Mic 1":-3.5,"SLOT|Mic 1|1":"EQ 2","EQ 2@Mic 1|Gain":4,"LOCKS":["Mic 2"],"NAME|Mic 1":"Vokal"},
        "byp":{"Comp@Mic 1":true}})");
}

// A file that cannot be opened gives an empty text, the same as an empty file.
std::string text(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Opening with WriteOnly cuts an existing file to nothing first, so one path can serve case after
// case.
void write(const QString& path, const std::string& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

class MixerFilesTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString answer; // what the file dialog answers; empty = cancelled
    int dialogs = 0;
    // Must stay the last member: make() uses dir, and its dialog function reads answer and counts
    // in dialogs, so those have to be initialised before it.
    MixerFiles files = make();

    // Each call gives a separate object on the same history directory. The bound on the history's
    // bytes can be lowered, so a few states are enough to reach it.
    MixerFiles make(long long bound = mixerfiles::historyBytes)
    {
        return MixerFiles(
            dir.filePath(QStringLiteral("history")),
            [this](bool, const QString&, const QString&) {
                ++dialogs;
                return answer;
            },
            [] { return true; }, bound);
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};
} // namespace

TEST_F(MixerFilesTest, aSavedMixerOpensAgainAsItWas)
{
    answer = path("show.tolvamix");
    // The second argument is a title; the name in the answer comes from the path the dialog
    // returned, without its directory.
    const json saved = files.mxSave(json::array({sampleFile(), "Mixer HP Budi"}));
    EXPECT_EQ(saved, json::parse(R"({"ok":true,"name":"show.tolvamix"})"));
    // Only the file itself: the temporary one was renamed over it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("show.tolvamix")});

    const json opened = files.mxOpen();
    ASSERT_EQ(opened.value("ok", false), true) << opened.dump();
    EXPECT_EQ(opened["name"], "show.tolvamix");
    EXPECT_EQ(opened["file"], sampleFile());
}

TEST_F(MixerFilesTest, savingOverAFileReplacesItWholeAndACancelledDialogWritesNothing)
{
    answer = path("show.tolvamix");
    write(answer, "old contents");
    ASSERT_TRUE(files.mxSave(json::array({sampleFile()})).value("ok", false));
    EXPECT_EQ(json::parse(text(answer)), sampleFile());

    // A cancelled dialog is refused with an empty reason, which sets it apart from a failure that
    // has something to tell the user.
    answer.clear();
    EXPECT_EQ(files.mxSave(json::array({sampleFile()})), json::parse(R"({"ok":false,"why":""})"));
    EXPECT_EQ(files.mxOpen(), json::parse(R"({"ok":false,"why":""})"));
}

TEST_F(MixerFilesTest, aFileThePageCouldNotOpenAgainIsNeverWritten)
{
    answer = path("bad.tolvamix");
    json bad = sampleFile();
    bad["st"]["FADER|Mic 1"] = json::object();
    // Every value within its bound, all of them together past the file's.
    json huge = sampleFile();
    // Against the 8 MiB named by the test of the huge file below, 2100 names suffice only while
    // maxTextBytes is around 4000 or more; if it is lowered, the count has to rise.
    for (int i = 0; i < 2100; ++i)
        huge["st"]["NAME|x" + std::to_string(i)] = std::string(mixerfiles::maxTextBytes, 'a');
    const std::vector<json> calls = {json::array(), json::array({"text, not a file"}), json::array({bad}),
                                     json::array({huge})};
    // The default is true, so an answer without an ok member fails the check instead of passing as
    // a refusal.
    for (const json& params : calls)
        EXPECT_FALSE(files.mxSave(params).value("ok", true)) << params.dump();
    EXPECT_FALSE(QFile::exists(answer));
    EXPECT_EQ(dialogs, 0); // refused before the user is asked for a place
    EXPECT_FALSE(files.mxKeep(json::array({"ab12", "change", huge})));
}

TEST_F(MixerFilesTest, aFileThatIsNoMixerFileIsRefusedWithItsReason)
{
    const std::string good = sampleFile().dump();
    const std::string deep = R"({"format":"tolva-mixer","version":1,"st":{"a":[[[[1]]]]},"byp":{}})";
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string why;
    };
    json wrongTypes = sampleFile();
    wrongTypes["byp"]["Comp@Mic 1"] = 1;
    json wrongVersion = sampleFile();
    wrongVersion["version"] = "1";
    json extra = sampleFile();
    extra["script"] = "x";
    // The reasons also fix the order of the checks. The other program's file has a version as text
    // too, yet is told it is no mixer file, so the format is judged before the version. The deep
    // file is refused for its nesting, not for the list where a plain value belongs.
    const std::vector<Case> cases = {
        {"truncated", good.substr(0, good.size() / 2), "file rusak atau terpotong"},
        {"empty", "", "file rusak atau terpotong"},
        {"deep", deep, "bukan file mixer Tolva: bersarang terlalu dalam"},
        {"another program's JSON", R"({"name":"tolva","version":"1.0.7","dependencies":{}})", "bukan file mixer Tolva"},
        {"a list", "[1,2,3]", "bukan file mixer Tolva"},
        {"a bypass flag as a number", wrongTypes.dump(), "nilai tidak sah (\"Comp@Mic 1\")"},
        {"a version as text", wrongVersion.dump(), "versi file mixer tidak dikenal"},
        {"a member no mixer file has", extra.dump(), "file rusak atau terpotong: bagian tidak dikenal (\"script\")"},
        {"not UTF-8", std::string("{\"format\":\"tolva-mixer\",\"version\":1,\"st\":{\"\xff\":1},\"byp\":{}}"),
         "file rusak atau terpotong"},
    };
    answer = path("case.tolvamix");
    for (const Case& c : cases)
    {
        write(answer, c.bytes);
        // Compares the whole answer, so a refusal may not carry any part of the file along.
        EXPECT_EQ(files.mxOpen(), json({{"ok", false}, {"why", c.why}})) << c.what;
    }
}

TEST_F(MixerFilesTest, aFileOfAHundredMebibytesIsRefusedUnread)
{
    answer = path("huge.tolvamix");
    {
        QFile f(answer);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(100LL * 1024 * 1024)); // sparse: nothing of it is ever on disk
    }
    // The content is nothing but zero bytes and would otherwise be called damaged; naming the size
    // shows that it was checked first.
    EXPECT_EQ(files.mxOpen(), json({{"ok", false}, {"why", "file terlalu besar (lebih dari 8 MiB)"}}));
}

TEST_F(MixerFilesTest, theHistoryKeepsFiftyStatesOfEachPhoneAndTheLastTwoStartsAcrossARestart)
{
    // Two sessions of 60 changes each: far more than the history keeps.
    int value = 0;
    // Each session keeps 61 states, a start and 60 changes. The fader numbers them: 0 to 60 in the
    // first session, 61 to 121 in the second, with the starts at 0 and 61.
    for (int session = 0; session < 2; ++session)
        for (int i = 0; i <= 60; ++i)
        {
            json f = sampleFile();
            f["st"]["FADER|Mic 1"] = value++;
            ASSERT_TRUE(files.mxKeep(json::array({"ab12", i == 0 ? "start" : "change", f})));
        }
    ASSERT_TRUE(files.mxKeep(json::array({"cd34", "start", sampleFile()})));

    // Reads what the first object left on disk; nothing is handed over in memory.
    MixerFiles restarted = make();
    const json list = restarted.mxHistory(json::array({"ab12"}));
    ASSERT_EQ(list.size(), mixerfiles::historyPerPhone);
    // Goes through the listed id, so it also shows that the states in the list can be recalled.
    auto faderOf = [&](const json& e) { return restarted.mxRecall(json::array({"ab12", e["id"]}))["file"]["st"]["FADER|Mic 1"]; };
    EXPECT_EQ(faderOf(list[0]), 121);                              // the newest change
    // The list runs from newest to oldest and ends with the two starts, which leaves 48 of the 50
    // places for changes: 121 down to 74.
    EXPECT_EQ(faderOf(list[list.size() - 3]), 121 - 47);          // the oldest change kept
    EXPECT_EQ(list[list.size() - 2]["kind"], "start");
    EXPECT_EQ(faderOf(list[list.size() - 2]), 61);                // this session's start
    EXPECT_EQ(faderOf(list.back()), 0);                           // and the one before
    EXPECT_EQ(restarted.mxHistory(json::array({"cd34"})).size(), 1u);
}

TEST_F(MixerFilesTest, theHistoryOfAllPhonesStaysWithinItsBytesOldestFirst)
{
    // The bound is meant to fit three stored states exactly, so this has to follow the stored
    // form: JSON indented by one, and one byte more. If that form changes, the counts below shift.
    const long long oneState = static_cast<long long>(sampleFile().dump(1).size()) + 1;
    MixerFiles small = make(oneState * 3);
    // aa, bb and cc fill the space. The second aa pushes out the first, then dd pushes out bb,
    // which leaves cc, aa and dd with one state each. Age decides, whichever phone a state belongs
    // to.
    for (const char* phone : {"aa", "bb", "cc", "aa", "dd"})
        ASSERT_TRUE(small.mxKeep(json::array({phone, "change", sampleFile()})));
    EXPECT_EQ(small.mxHistory(json::array({"aa"})).size(), 1u);
    EXPECT_EQ(small.mxHistory(json::array({"bb"})).size(), 0u);
    EXPECT_EQ(small.mxHistory(json::array({"cc"})).size(), 1u);
    EXPECT_EQ(small.mxHistory(json::array({"dd"})).size(), 1u);
}

TEST_F(MixerFilesTest, theHistoryTakesOnlyItsOwnNamesFromThePage)
{
    ASSERT_TRUE(files.mxKeep(json::array({"ab12", "start", sampleFile()})));
    // Each call has one wrong argument: an empty phone id, an id made of path characters, an
    // unknown kind, a text in place of the document, a number as id.
    const std::vector<json> keeps = {
        json::array({"", "start", sampleFile()}),   json::array({"../..", "start", sampleFile()}),
        json::array({"ab12", "later", sampleFile()}), json::array({"ab12", "start", "{}"}),
        json::array({7, "start", sampleFile()}),
    };
    for (const json& k : keeps)
        EXPECT_FALSE(files.mxKeep(k)) << k.dump();
    // Upper-case and other characters fall away, as in the pairing's phone ids.
    EXPECT_EQ(files.mxHistory(json::array({"AB12"})).size(), 0u);
    // The x falls away and ab12 remains, whereas AB12 above shrinks to 12, which has no history.
    EXPECT_EQ(files.mxHistory(json::array({"xab12"})).size(), 1u);
    const std::string id = files.mxHistory(json::array({"ab12"}))[0]["id"];
    // Paths, a real id with a path added, a number and a missing id get the same answer, so an id
    // counts only if it matches a kept state exactly.
    for (const json& recall : {json::array({"ab12", "../../etc/passwd"}), json::array({"ab12", id + "/.."}),
                               json::array({"ab12", 5}), json::array({"ab12"})})
        EXPECT_EQ(files.mxRecall(recall), json::parse(R"({"ok":false,"why":"riwayat tidak dikenal"})")) << recall.dump();
    // The state is still there, so the refusals above came from the ids and not from an empty
    // history.
    EXPECT_TRUE(files.mxRecall(json::array({"ab12", id})).value("ok", false));
}

TEST_F(MixerFilesTest, theBridgeReachesTheFileFunctionsAndNoOthers)
{
    // A phone without history gives an empty list, not a missing value; the missing value is kept
    // for names that are not file functions. Names must match in case as well, so mxsave is not
    // mxSave.
    EXPECT_EQ(files.invoke("mxHistory", json::array({"ab12"})), json::array());
    EXPECT_FALSE(files.invoke("rmSend", json::array({"x"})).has_value());
    EXPECT_FALSE(files.invoke("mxsave", json::array()).has_value());
}
