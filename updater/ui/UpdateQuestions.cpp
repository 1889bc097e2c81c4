/*
 * Builds the heading and text of the questions asked around a firmware update. Nothing is shown or
 * decided here: the caller chooses the question, displays it and acts on the answer. Most go
 * through Compose, which turns a list of tagged lines into one text; the running-inspection
 * question fills a MessageText directly because its problems come from the caller.
 */
#include "ui/UpdateQuestions.h"

#include <initializer_list>

#include "ui/MessageText.h"

namespace flashlane {

namespace {

// One entry of a question, either a plain line or a list item. It holds only the pointer, so the
// text must outlive the call to Compose; string literals do.
struct QuestionLine {
    const char* text;
    bool item;
};

QuestionLine Line(const char* text)
{
    return {text, false};
}

QuestionLine Item(const char* text)
{
    return {text, true};
}

// Entries are added in the order given, so the order of the list is the order of the text.
UpdateQuestion Compose(const char* heading, std::initializer_list<QuestionLine> lines)
{
    MessageText message;
    for (const QuestionLine& line : lines) {
        if (line.item) {
            message.AddItem(line.text);
        } else {
            message.AddLine(line.text);
        }
    }
    // fromStdString reads the bytes as UTF-8, so any non-ASCII wording must be stored in that
    // encoding.
    return {heading, QString::fromStdString(message.Text())};
}

}  // namespace

// Heading, introduction and closing question are fixed; only the warning and the problems vary.
// The pointers are read before the function returns, so a temporary list will do. An empty list
// would leave the "Potential problems" line with nothing under it.
UpdateQuestion RunningInspectionQuestion(const char* warning, std::initializer_list<const char*> problems)
{
    MessageText message;
    message.AddLine(warning);
    message.AddLine("Potential problems include:");
    for (const char* problem : problems) {
        message.AddItem(problem);
    }
    message.AddLine("Would you like to stop running inspection and continue?");
    return {"Confirm Stop Running Inspection", QString::fromStdString(message.Text())};
}

UpdateQuestion RunningInspectionQuestion()
{
    // The general wording for a firmware update; callers with other risks use the overload above.
    return RunningInspectionQuestion("Updating firmware while the sensor is running an inspection is not advised.",
                                     {"Active/startup inspection may be incompatible with the new firmware.",
                                      "Excessive firmware update times may be required."});
}

// The items tell the operator what will be lost, but nothing here erases anything. If the update
// comes to reset more or less than this, the list has to change with it.
UpdateQuestion FactoryDefaultsQuestion()
{
    return Compose("Update Sensor (Factory Defaults)?",
                   {Line("This option restores the sensor to the original factory default configuration."),
                    Line("The following items will be erased or defaulted during the update process:"),
                    Item("All stored inspections will be erased."), Item("The startup inspection will be disabled."),
                    Item("All system settings will reset to their default values."),
                    Line("Do You Wish To Continue?")});
}

// Yes means going on without a backup, so the caller must not treat it as consent to make one.
UpdateQuestion SkipBackupQuestion()
{
    return Compose("[Important Note]", {Line("Mervane strongly recommends you back up the sensor's firmware."),
                                        Line(""), Line("Would you like to skip creating sensor backup?")});
}

UpdateQuestion InvalidPhysicalAddressQuestion()
{
    return Compose("Continue Update With Known Invalid Physical Address?",
                   {Line("The Physical Address of the sensor being updated is not valid."),
                    Line("Performing firmware updates on this type is sensor is not advised,"),
                    Line("Please contact Mervane Customer Support."), Line(""), Line("Do You Wish To Continue?")});
}

// The first sentence runs over two entries, so those two must stay together and in this order.
UpdateQuestion UnknownVersionQuestion()
{
    return Compose("Confirm Unknown Version Replacement?",
                   {Line("The detected sensor's firmware version could not be determined, thus it is"),
                    Line("possible that the existing firmware is newer (potential downgrade scenario):"),
                    Line("Recommended methods to verify:"),
                    Item("Close this utility, reboot the sensor and try again."),
                    Item("Close this utility, run Lumisight GUI, Use 'Help + About'."),
                    Line("Do You Wish To Continue?")});
}

// Takes for granted that the caller has already compared the versions; with a version that could
// not be read, UnknownVersionQuestion is the one that fits.
UpdateQuestion DowngradeQuestion()
{
    return Compose("Confirm Version Downgrade?",
                   {Line("The firmware targeted for installation is older than the firmware in the sensor."),
                    Line("The following steps are recommended before downgrading:"),
                    Item("Verify (via Mervane Support) that the downgrade is recommended."),
                    Item("Backup inspection files to a permanent location (ie PC)."), Line("Do You Wish To Continue?")});
}

// Only the sign counts: 1 gives the text for converting to the new structure, -1 the one for going
// back. Zero also falls through to the second text, so ask only when a conversion is due.
UpdateQuestion ConversionQuestion(int conversion)
{
    if (conversion > 0) {
        // The adjacent literals join into a single line, and the blank at the end of the first
        // keeps the words apart. The text announces two consequences, which must match the number
        // of items.
        return Compose(
            "[Important Note]",
            {Line("To enable additional inspection storage, the Flashlane must convert the sensor's internal "
                  "directory structure."),
             Line(""), Line("This conversion will have the following two consequences:"),
             Item(" After this update, old Flashlanes will NOT function!"),
             Item(" The Update process will require more time than typical (could take up to 10 - 15 mins)"),
             Line("   Mervane strongly recommends you back up the sensor's firmware."), Line(""),
             Line("Would you like to continue?")});
    }
    // Three consequences are announced and three items follow. The location limits are fixed
    // wording, not taken from the sensor, so they must be kept in step by hand with what the
    // conversion discards.
    return Compose(
        "[Important Note]",
        {Line("The Flashlane must convert the sensor's internal directory structure to support the old style of "
              "inspection (.inp files)."),
         Line(""), Line("This down conversion will have the following three consequences:"),
         Item(" Inspections in locations 13 and higher (9 and higher on a R8Quay) will be discarded."),
         Item(" After the downgrade, old Flashlanes will NOT function!"),
         Item(" The Update process will require more time than typical (could take up to 10 - 15 mins)"),
         Line("  Mervane strongly recommends you back up the sensor's firmware."), Line(""),
         Line("Would you like to continue?")});
}

}  // namespace flashlane
