// The install planning of a restore and the containers made from a backup of
// the older inspection layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "UpdateTestSupport.h"
#include "engine/FWProgrammer.h"
#include "storage/InspContainer.h"
#include "storage/LMSXFileIO.h"

namespace flashlane {
namespace {

using flashlane_test::EngineTempFolder;
using flashlane_test::FileBytes;
using flashlane_test::kValueZeroLine;
using flashlane_test::ScriptedSession;
using flashlane_test::ShellRule;
using flashlane_test::ShellScript;
using flashlane_test::UpdateRecordingEngine;

// The same character 32 times over, so a reader can tell at a glance which files match: equal
// letters mean equal digests.
std::string Key(char digit)
{
    return std::string(32, digit);
}

// One line of a directory listing as the scripted FTP side returns it. The text before the name
// takes 35 characters while the size has at most 8 digits, so the 96-byte buffer holds names of up
// to 60 characters; snprintf cuts off anything longer.
std::string Listing(const std::string& name, int size)
{
    char line[96];
    std::snprintf(line, sizeof line, "%8d    JAN-01-2000  12:00:00  %s", size, name.c_str());
    return line;
}

// Ties the exact shell command for one path to its answer. An empty reply leaves just
// kValueZeroLine, which is how the tests play a sensor that gives no digest.
ShellRule KeyRule(const std::string& path, const std::string& reply)
{
    return {"UIGenerateFileKey(\"" + path + "\")", {reply + kValueZeroLine}};
}

// Keeps the order of the list, so comparing the result with an expected vector checks the order of
// a plan as well as its contents.
std::vector<std::string> NamesOf(const FileEntryList& list)
{
    std::vector<std::string> names;
    for (const FileEntry& entry : list.entries) {
        names.push_back(entry.GetFullPath());
    }
    return names;
}

// The trailing slash is needed: file names are appended to it directly.
const std::string kRoot = "/Tffs0/InspRoot/";
// Same spelling and order as the entries PlannedSensor puts in its backup list, because the
// comparisons are exact.
const std::vector<std::string> kAllBackup = {"/Tffs0/lmsx.cam", "/Tffs0/Config/Config.ini",
                                             "/Tffs0/InspRoot/INSP0001.INS", "/Tffs0/InspRoot/INSP0002.INS"};
// Upper case as in the inspections list handed to the plan, not "Insp0001.ins" as in the FTP
// listing. The paths expected in the deletes are therefore those of the list passed in.
const std::vector<std::string> kAllInspections = {"/Tffs0/InspRoot/INSP0001.INS", "/Tffs0/InspRoot/INSP0002.INS",
                                                  "/Tffs0/InspRoot/INSP0003.INS"};

// A backup of configuration and two inspections over a sensor that holds the
// first inspection and its camera file unchanged, the second changed, a third
// the backup does not know, and configuration files of its own. Flash units:
// inspections 2 + 2 + 3, configuration 1 each, backup 1 + 1 + 2 + 2.
// Optimized: erased 2 + 3 units, installed 1 + 2: the reserve needs 15904 free
// bytes. Full (and optimized without digests): freed 7 + 3 units, installed
// 6: it needs 11808.
template <class Engine = UpdateRecordingEngine>
struct PlannedSensor {
    // Fills the listings after the session has connected. The tests assert the connection right
    // after construction, so a fixture without listings never reaches a plan.
    PlannedSensor(int32_t freeBytes, bool sensorKeys) : session(Rules(freeBytes, sensorKeys))
    {
        if (session.connected) {
            session.engine.ftp->listings["/Tffs0/"] = {Listing("lmsx.cam", 100)};
            session.engine.ftp->listings["/Tffs0/Config/"] = {Listing("Config.ini", 100),
                                                              Listing("ToolsConfig.ini", 50)};
            // The second inspection has 3000 bytes here and in the backup. Size cannot show that
            // it changed, only the digest can.
            session.engine.ftp->listings[kRoot] = {Listing("Insp0001.ins", 3000), Listing("Insp0002.ins", 3000),
                                                   Listing("Insp0003.ins", 5000)};
        }
        backup.push_back(FileEntry("/Tffs0/", "lmsx.cam", 100, Key('a')));  // digests compared in any case
        // Digest D against the sensor's 1: this file counts as changed and belongs in the
        // optimized plan, while the camera file (a against A) stays out of it.
        backup.push_back(FileEntry("/Tffs0/Config/", "Config.ini", 100, Key('D')));
        backup.push_back(FileEntry(kRoot, "INSP0001.INS", 3000, Key('B')));
        // Digest C against the sensor's E, so this one is erased and installed again; the entry
        // above has B on both sides and is kept.
        backup.push_back(FileEntry(kRoot, "INSP0002.INS", 3000, Key('C')));
        // The keys stay empty on purpose: the digests of the sensor's files have to come from its
        // answers to the key command.
        inspections.push_back(FileEntry(kRoot, "INSP0001.INS", 3000, ""));
        inspections.push_back(FileEntry(kRoot, "INSP0002.INS", 3000, ""));
        inspections.push_back(FileEntry(kRoot, "INSP0003.INS", 5000, ""));
        sensor.platformPath = "R8Platform";
    }
    // Static because it runs in the constructor's initializer list, where it supplies the script
    // from which the session is built, before the other members exist.
    static std::string Rules(int32_t freeBytes, bool sensorKeys)
    {
        const std::string freeLine = "free space on volume: " + std::to_string(freeBytes) + " bytes\r\n";
        std::vector<ShellRule> rules{{"dosFsConfigShow(\"/Tffs0/\")", {freeLine + kValueZeroLine}}};
        // Without sensor keys the rule is still added, but with an empty reply: the command is
        // known and merely yields no digest. With them the digest comes in braces and ends the
        // line.
        const auto key = [&](const std::string& path, char digit) {
            rules.push_back(KeyRule(path, sensorKeys ? "{" + Key(digit) + "}\r\n" : ""));
        };
        key(kRoot + "INSP0001.INS", 'B');
        key(kRoot + "INSP0002.INS", 'E');
        key(kRoot + "INSP0003.INS", 'F');
        // The command is expected with the file name in upper case although the listing says
        // "lmsx.cam"; the folder part, as in "/Tffs0/Config/", keeps its case.
        key("/Tffs0/LMSX.CAM", 'A');
        key("/Tffs0/Config/CONFIG.INI", '1');
        key("/Tffs0/Config/TOOLSCONFIG.INI", '2');
        return ShellScript(rules);
    }

    // Declared first, so it is constructed from the rules before the lists and the identity that
    // the constructor body fills in.
    flashlane_test::BasicScriptedSession<Engine> session;
    FileEntryList backup, inspections;
    SensorIdentity sensor;
};

// Runs both planners against the same sensor and pins the limit to the byte. The figures fit units
// of 2048 bytes and 20000 bytes left over at the end: optimized 15904 + 5 * 2048 - 3 * 2048 =
// 20000, full 11808 + 10 * 2048 - 6 * 2048 = 20000. One byte less must turn the inspections away.
TEST(InstallPlanTest, PlansKeepWhatTheSensorHoldsUnchangedWithinItsFlash)
{
    struct Case {
        const char* name;
        bool optimized;
        bool sensorKeys;  // the sensor answers with digests
        int32_t freeBytes;
        // Kept apart from the error code because the two can disagree: a full plan short of space
        // returns true and still sets 103.
        bool result;
        int32_t error;
        std::vector<std::string> install;
        // What the planning call itself deletes over FTP, in order.
        std::vector<std::string> erased;
    };
    // In the optimized case Insp0001 (B and B) and the camera file (a and A) drop out of the plan.
    // Config.ini (D and 1) and INSP0002 (C and E) remain, and INSP0003 is erased because the
    // backup does not have it.
    const Case cases[] = {
        {"optimized", true, true, 15904, true, 0, {"/Tffs0/Config/Config.ini", "/Tffs0/InspRoot/INSP0002.INS"},
         {"/Tffs0/InspRoot/INSP0002.INS", "/Tffs0/InspRoot/INSP0003.INS"}},
        {"optimized, one byte short", true, true, 15903, false, 103, {}, {}},
        // Without the sensor's digests nothing is known to be unchanged: the
        // sensor's configuration counts as freed but is not erased.
        {"optimized without digests", true, false, 11808, true, 0, kAllBackup, kAllInspections},
        {"optimized without digests, short", true, false, 11807, false, 103, {}, {}},
        {"full", false, true, 11808, true, 0, kAllBackup, kAllInspections},
        // The configuration still goes, where the sensor keeps it; ToolsConfig.ini is not in the backup.
        {"full, one byte short", false, true, 11807, true, 103, {"/Tffs0/lmsx.cam", "/Tffs0/Config/Config.ini"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, since the engine's deletes, reports and error code would
        // otherwise carry over into the next one.
        PlannedSensor<> planned(c.freeBytes, c.sensorKeys);
        ASSERT_TRUE(planned.session.connected) << planned.session.ConnectFailure();
        UpdateRecordingEngine& engine = planned.session.engine;
        FileEntryList install;
        const bool result =
            c.optimized
                ? engine.PrepareInspectionRestore(install, planned.backup, planned.inspections, planned.sensor, false)
                : engine.PrepareFullInspectionRestore(install, planned.backup, planned.inspections, planned.sensor);
        // True does not mean that the inspections are in the plan. In the last case the caller
        // learns that they were left out only from error 103.
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(engine.GetErrorCode(), c.error);
        EXPECT_EQ(NamesOf(install), c.install);
        // Checked straight after planning, with no install step in between: erasing is part of the
        // plan. Where space is short the list must be empty, so the space has to be judged before
        // the first delete, or the sensor would lose inspections that nothing replaces.
        EXPECT_EQ(engine.ftp->deletes, c.erased) << "configuration files are never erased";
        if (c.error == 103) {
            EXPECT_TRUE(engine.Reported(Phase::Failure, "Not Enough Free Space to Install Inspection(s) from Backup, "
                                                        "Inspection(s) won't be installed"));
        }
    }
}

// The engine with the install step of a firmware restore within reach.
class RestoreInstallEngine : public UpdateRecordingEngine {
public:
    using FWProgrammer::InstallRestoreFiles;
};

// Takes the plans one step further, to the uploads. The thresholds are those of the planning test,
// 15904 and 11808, so a change to the reserve has to be made in both tables.
TEST(InstallPlanTest, FirmwareRestoreInstallsWhatItsPlanLeaves)
{
    struct Case {
        const char* name;
        bool fullPlan;
        bool layoutConverted;
        int32_t freeBytes;
        int putFailures;
        // True only if the restore is complete. Uploads may have happened even where this is
        // false.
        bool result;
        std::vector<std::string> uploads;
    };
    // The converted layout succeeds with 0 free bytes and the whole backup, so the space limit
    // does not apply there. In the last case two puts fail and all four files are still attempted:
    // a failed file makes the result false but does not stop those after it.
    const Case cases[] = {
        {"optimized", false, false, 15904, 0, true, {"/Tffs0/Config/Config.ini", "/Tffs0/InspRoot/INSP0002.INS"}},
        {"optimized, too little flash", false, false, 15903, 0, false, {}},
        // Nothing of the sensor's is left to keep once its layout changed.
        {"layout converted", false, true, 0, 0, true, kAllBackup},
        // The configuration goes without the inspections: no restore.
        {"full, too little flash", true, false, 11807, 0, false, {"/Tffs0/lmsx.cam", "/Tffs0/Config/Config.ini"}},
        {"an upload fails", true, false, 11808, 2, false, kAllBackup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlannedSensor<RestoreInstallEngine> planned(c.freeBytes, true);
        ASSERT_TRUE(planned.session.connected) << planned.session.ConnectFailure();
        RestoreInstallEngine& engine = planned.session.engine;
        // Set after connecting and before the install, so that the failures hit the uploads under
        // test.
        engine.ftp->putFailures = c.putFailures;
        bool installed = false;
        // The sensor's inspections as listed again, not as the update first saw them.
        EXPECT_EQ(engine.InstallRestoreFiles(planned.backup, "C:\\backup\\", {}, planned.sensor, c.fullPlan,
                                             c.layoutConverted, true, installed),
                  c.result);
        // Tells that something was sent, not that it succeeded. With 11807 free bytes a full plan
        // uploads the two configuration files, so this is true while the result is false.
        EXPECT_EQ(installed, !c.uploads.empty());
        std::vector<std::string> uploads;
        for (const auto& put : engine.ftp->puts) {
            // Only neighbouring repeats are merged. A file sent again later, after another one,
            // would still show up as an extra entry and fail the comparison.
            if (uploads.empty() || uploads.back() != put.second) {  // a failed put is tried again
                uploads.push_back(put.second);
            }
        }
        EXPECT_EQ(uploads, c.uploads);
    }
}

// An engine without a session must refuse both plans and leave the output list empty, so a caller
// cannot install a half-made plan.
TEST(InstallPlanTest, NoConnectionNoPlan)
{
    UpdateRecordingEngine engine;
    FileEntryList install, backup;
    backup.push_back(FileEntry(kRoot, "INSP0001.INS", 3000, Key('B')));
    EXPECT_FALSE(engine.PrepareInspectionRestore(install, backup, {}, SensorIdentity(), true));
    EXPECT_FALSE(engine.PrepareFullInspectionRestore(install, backup, {}, SensorIdentity()));
    EXPECT_TRUE(install.empty());
    // Looked up after both calls, so it holds as soon as one of them has reported the loss.
    EXPECT_TRUE(engine.Reported(Phase::Failure, "Connection to sensor has been lost"));
}

// A container's members in order, its inspection name and one member's bytes.
struct ContainerView {
    // In the order the container gives them; the tests compare this order too.
    std::vector<std::string> members;
    std::string name;
    // Stays empty if the container reports no positive size for the script.
    std::string script;
};

// Opens the container anew from disk and copies out what the tests compare, so the view stays
// valid after the container is closed.
ContainerView ReadContainer(const std::string& path)
{
    ContainerView view;
    lmsx::InspectionContainer container(path.c_str());
    container.GetMemberNames(view.members);
    // One byte more than the longest name, and zeroed, so that the text is terminated even at full
    // length.
    char name[lmsx::InspectionContainer::MAX_INSPECTION_NAME + 1] = {};
    container.GetInspectionName(name, sizeof name);
    view.name = name;
    const int32_t size = container.GetDataBlockSize("Inspect.tcl");
    if (size > 0) {
        // Sized before the read, because ReadDataBlock writes into the string's own storage.
        view.script.resize(static_cast<size_t>(size));
        int32_t delivered = 0;
        container.ReadDataBlock("Inspect.tcl", view.script.data(), size, &delivered);
    }
    container.closeContainer();
    return view;
}

// Builds a container from loose files and reads it back. It covers three outcomes: a container
// made, true without a container (empty script), and false with no container (no script file).
TEST(InstallPlanTest, ContainersHoldScriptImageOrMarkerAndName)
{
    struct Case {
        const char* name;
        std::string script;  // no file when "missing"
        bool image;
        bool result;
        std::vector<std::string> members;  // empty: no container
    };
    // Without an image the member UseSramForRefImage takes the place of RefImage1.bmp, so a
    // container has three members either way.
    const Case cases[] = {
        {"script and image", "trigger thetrigger {}\n", true, true, {"Information.txt", "Inspect.tcl", "RefImage1.bmp"}},
        {"no image: the marker", "trigger thetrigger {}\n", false, true,
         {"Information.txt", "Inspect.tcl", "UseSramForRefImage"}},
        {"empty script: no container, the entry still renamed", "", true, true, {}},
        {"missing script", "missing", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineTempFolder folder;
        const std::string directory = folder.path() + "/";
        if (c.script != "missing") {
            folder.Write("INSPECT.007", c.script);
        }
        // For the missing script the entry claims 7 bytes, the length of the word "missing". The
        // failure thus comes from the absent file and not from a size of 0, which is the
        // successful empty case.
        FileEntry script(directory, "INSPECT.007", static_cast<int32_t>(c.script.size()), Key('7'));
        // Left as a default entry when there is no reference image; this is how the builder is
        // told so.
        FileEntry image;
        if (c.image) {
            // Eight bytes, matching the size in the entry below.
            folder.Write("REFIMAGE.007", "BM image");
            image = FileEntry(directory, "REFIMAGE.007", 8, "");
        }
        UpdateRecordingEngine engine;
        EXPECT_EQ(engine.BuildInspectionContainer(script, image, "Part A.ins", 7, true), c.result);
        // The number 7 becomes four digits in the file name, while "Part A.ins" is stored only
        // inside the container. The file is made in the folder of the script.
        const std::string container = folder.File("Insp0007.ins");
        if (c.members.empty()) {
            EXPECT_FALSE(std::filesystem::exists(container));
        } else {
            const ContainerView view = ReadContainer(container);
            EXPECT_EQ(view.members, c.members);
            EXPECT_EQ(view.name, "Part A.ins");
            EXPECT_EQ(view.script, c.script);
        }
        if (c.result) {
            // On success the entry is rewritten to the place on the sensor, no longer the local
            // folder. This also holds for the empty script, which has no container.
            EXPECT_EQ(script.GetFullPath(), "/Tffs0/InspRoot/Insp0007.ins");
            // The digest stays that of the source script; it is not computed again for the
            // container.
            EXPECT_EQ(script.key, Key('7'));
            EXPECT_FALSE(std::filesystem::exists(folder.File("INSPECT.007"))) << "sources go";
            EXPECT_FALSE(std::filesystem::exists(folder.File("REFIMAGE.007")));
        }
    }
}

// An unpacked backup of the older layout: a camera file naming inspection 7,
// inspections 3 (without reference image) and 7, and one script whose
// number is none.
class OlderBackupTest : public ::testing::Test {
protected:
    // Lays out the backup folder anew. The camera file is optional because the conversion takes
    // the inspection names from it.
    void WriteBackup(bool cameraFile)
    {
        if (cameraFile) {
            lmsx::LMSXFileIO names;
            names.SetInspectionName(7, "Part A.inp");
            // These settings are static and so shared by the whole process. Saving of names is
            // switched on for this one file and off again below, or later saves would write names
            // too. A count of 12 is enough to include number 7.
            lmsx::LMSXFileIO::SetSaveInspNames(true);
            lmsx::LMSXFileIO::SetNumInspNamesToSave(12);
            FILE* file = std::fopen(session.folder.File("backup/LMSX.CAM").c_str(), "w");
            names.FileIOSave(file);
            std::fclose(file);
            lmsx::LMSXFileIO::SetSaveInspNames(false);
        }
        session.folder.Write("backup/INSPECT.003", "script three\n");
        session.folder.Write("backup/INSPECT.007", "script seven\n");
        session.folder.Write("backup/REFIMAGE.007", "BM seven");
        // Matches the pattern of a script but has no number, so no container name can be formed
        // from it.
        session.folder.Write("backup/INSPECT.TCL", "no number\n");
        // Must not be uploaded: the expected uploads do not contain it.
        session.folder.Write("backup/SensorInfo", "[SensorInfo]\n");
    }
    // Repeats are not merged here, so a put that was tried twice would appear twice.
    std::vector<std::string> Uploaded() const
    {
        std::vector<std::string> remote;
        for (const auto& put : session.engine.ftp->puts) {
            remote.push_back(put.second);
        }
        return remote;
    }

    ScriptedSession session{ShellScript({})};
    // A member only so that the folder is created during construction, after the session that owns
    // the temporary folder and before a test writes into it. The order of these declarations
    // matters.
    bool madeFolder = std::filesystem::create_directories(session.folder.File("backup"));
    std::string backupFolder = session.folder.File("backup") + "/";
};

TEST_F(OlderBackupTest, InspectionsBecomeNamedContainersInstalledWithTheCameraFile)
{
    ASSERT_TRUE(session.connected) << session.ConnectFailure();
    WriteBackup(true);
    // The script without a number cannot become a container: not everything is installed.
    EXPECT_FALSE(session.engine.ConvertBackupInspections(backupFolder));
    // The containers go first, by number, and the camera file last.
    EXPECT_EQ(Uploaded(), (std::vector<std::string>{"/Tffs0/InspRoot/Insp0003.ins", "/Tffs0/InspRoot/Insp0007.ins",
                                                    "/Tffs0/LMSX.CAM"}));
    EXPECT_TRUE(session.engine.Reported(Phase::Failure, "Failed: 1 Inspections were not install"));
    const ContainerView seven = ReadContainer(session.folder.File("backup/Insp0007.ins"));
    // The camera file says "Part A.inp"; the conversion replaces the extension with .ins.
    EXPECT_EQ(seven.name, "Part A.ins");
    EXPECT_EQ(seven.script, "script seven\n");
    EXPECT_EQ(seven.members, (std::vector<std::string>{"Information.txt", "Inspect.tcl", "RefImage1.bmp"}));
    const ContainerView three = ReadContainer(session.folder.File("backup/Insp0003.ins"));
    // The camera file names only inspection 7, so number 3 gets a name made from its number.
    EXPECT_EQ(three.name, "Inspection0003.ins");
    EXPECT_EQ(three.members.back(), "UseSramForRefImage");
    // The names now live in the containers, no longer in the camera file.
    const std::string camera = FileBytes(session.folder.File("backup/LMSX.CAM"));
    // The camera file is written again rather than emptied: its other content must survive while
    // the name goes.
    EXPECT_NE(camera.find("CameraCommunications"), std::string::npos);
    EXPECT_EQ(camera.find("Part A.inp"), std::string::npos);
}

TEST_F(OlderBackupTest, AllConvertedIsTrueAndNoCameraFileIsNothing)
{
    ASSERT_TRUE(session.connected) << session.ConnectFailure();
    WriteBackup(true);
    // With the script that has no number gone, nothing is left to fail and the result turns true.
    std::filesystem::remove(session.folder.File("backup/INSPECT.TCL"));
    EXPECT_TRUE(session.engine.ConvertBackupInspections(backupFolder));
    // Two containers and the camera file.
    EXPECT_EQ(Uploaded().size(), 3u);

    std::filesystem::remove(session.folder.File("backup/LMSX.CAM"));
    // Drops the uploads of the first conversion, so that the check below sees only those of the
    // second.
    session.engine.ftp->puts.clear();
    // The same false as for a partly failed conversion; only the empty upload list shows that
    // nothing was attempted.
    EXPECT_FALSE(session.engine.ConvertBackupInspections(backupFolder));
    EXPECT_TRUE(Uploaded().empty());
}

}  // namespace
}  // namespace flashlane
