/*
 * Turns an engine error code into the notice text shown to the operator. GetErrorText searches a
 * constant table whose rows hold the codes they serve, the explaining lines and the recommended
 * actions, and falls back to a generic row outside the table when no row matches.
 * IncompleteFirmwareNotice builds its notice without the table, because a connect that finds
 * incomplete firmware needs other wording than an update that fails with the same code. Both put
 * the lines and then the items into a MessageText and set the error code and a blank line before
 * the result, so the two headers have to stay alike.
 */
#include "ui/ErrorText.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/MessageText.h"

namespace flashlane {
namespace {

// Codes that name different places of one failure share a row.
struct ErrorTextRow {
    // The rows are filled by position, so the order codes, lines, items is part of the table's
    // format. Lines and items have the same type: swapping the two members, or two lists in a row,
    // still compiles and puts the actions before the explanation.
    std::vector<int> codes;
    // Added first, in the order written. The heading "Recommended Action(s):" is not supplied by
    // the code; it is an ordinary line, so a row that has items must end its lines with it. The
    // pointers refer to string literals, which live as long as the program; text built at run time
    // would need an owner elsewhere.
    std::vector<const char*> lines;
    // The actions, added after the last line through AddItem instead of AddLine. May be empty: row
    // 103 writes its numbers into its lines, because its second step has sub-steps a) to d) that a
    // flat list cannot hold, and row 1005 gives no actions at all.
    std::vector<const char*> items;
};

// The texts are the program's own, typos included: support staff know them.
const std::vector<ErrorTextRow>& ErrorTextRows()
{
    // Built once, on the first call, and kept until the program ends, so GetErrorText may hold a
    // pointer to a row while it works. A code stands in one row; if it were entered twice, the
    // earlier row would win and the later text would never appear. The order of the rows has no
    // other effect, which is why 802 can follow 812. Neighbouring codes need not share a row: 500,
    // 501, 503 and 504 do, while 502 has its own, since it reports a changed sensor and not a
    // failed file verification.
    static const std::vector<ErrorTextRow> rows{
        {{100},
         {
          "The update media lacks compatible firmware for the detected sensor.",
          "The firmware update process can not continue.",
          "Recommended Action(s):",
         },
         {
          "Verify the correct sensor and IP address are being used.",
          "Obtain the correct update media from Mervane Engineering.",
         }},
        {{101},
         {
          "A unknown (or invalid) sensor configuration was detected.",
          "The firmware update process can not be continued.",
          "Recommended Action(s):",
         },
         {
          "Verify the correct IP address is being used.",
          "Verify the correct firmware update utility is being used.",
          "Contact Mervane Customer Support if the problem persists.",
         }},
        {{102},
         {
          "The detected sensor product type is not recognized by this utility.",
          "This error can occur when the sensor is newer than the update media.",
          "Recommended Action(s):",
         },
         {
          "Verify the correct sensor and IP address are being used.",
          "Obtain the proper update media from Mervane Engineering.",
         }},
        {{103},
         {
          "Firmware update process was not started due to insufficient flash space.",
          "",
          "Recommended Action(s):",
          " 1.) Delete unused inspections using Lumisight then retry the firmware update.",
          " 2.) Temporarily delete an inspection from the sensor:",
          "      a) Copy an inspection to your local drive using Lumisight.",
          "      b) Delete this inspection from the sensor using Lumisight.",
          "      c) Retry the firmware update.",
          "      d) Copy the inspection back to sensor using Lumisight.",
          " 3.) Verify the correct sensor and IP address are being used.",
          " 4.) Verify the correct firmware update utility is being used.",
          " 5.) Contact Mervane Customer Support if the problem cannot be resolved.",
         },
         {}},
        {{104},
         {
          "Reboot Sensor Failed",
          "",
          "Recommended Action(s):",
         },
         {
          "Power Cycle the Sensor Manually to Reboot Sensor",
         }},
        {{105},
         {
          "The sensor's firmware is incomplete: a firmware update was interrupted.",
          "The sensor keeps running until it is switched off, but it would not start again.",
          "Recommended Action(s):",
         },
         {
          "Do NOT cycle power to the sensor.",
          "Run the firmware update again now to complete the firmware.",
          "Contact Mervane Customer Support if the problem persists.",
         }},
        {{200},
         {
          "There was an error initializing the PC communication interface.",
          "This error is unique to the PC software configuration.",
          "Recommended Action(s):",
         },
         {
          "Verify the PC network settings are configured properly.",
          "Verify the correct firmware update utility is being used.",
          "Contact Mervane Customer Support if the problem persists.",
         }},
        {{201},
         {
          "The connection to the sensor could not be established.",
          "Recommended Action(s):",
         },
         {
          "Verify the correct IP address is entered.",
          "Verify the sensor is energized.",
          "Verify the PC Network settings are properly configured.",
         }},
        {{202},
         {
          "A sensor connection has been established, but refused by the device.",
          "Recommended Action(s):",
         },
         {
          "Verify the correct sensor and IP address are being used.",
          "Verify the correct Firmware Update utility is being used.",
         }},
        {{203},
         {
          "An error was detected while accessing the sensor firmware.",
          "Recommended Action(s):",
         },
         {
          "Verify the correct sensor and IP address are being used.",
          "Verify the correct firmware update utility is being used.",
          "Contact Mervane Customer Support if the problem persists.",
         }},
        {{204, 205, 206},
         {
          "An error was detected while accessing the sensor firmware.",
          "Recommended Action(s):",
         },
         {
          "Verify the sensor is energized and and properly connected.",
          "Repeat the firmware update again to correct the problem.",
          "Contact Mervane Customer Support if the problem persists.",
         }},
        {{300},
         {
          "There was an error initializing the PC communication interface.",
          "This error is unique to the PC software configuration.",
          "Recommended Action(s):",
         },
         {
          "Verify the PC network settings are properly configured.",
          "Verify the correct firmware update utility is being used.",
          "Contact Mervane Customer Support if the problem persists.",
         }},
        {{303},
         {
          "The connection to the sensor could not be established.",
          "Recommended Action(s):",
         },
         {
          "Verify the correct IP address is entered.",
          "Verify the sensor is energized.",
          "Verify the PC Network settings are properly configured.",
          "Contact Mervane Customer Support if the problem persists.",
         }},
        {{304},
         {
          "A sensor connection has been established, but refused by the device.",
          "Recommended Action(s):",
         },
         {
          "Close all other applications communicating with this sensor.",
          "Verify the correct sensor and IP address are being used.",
          "Verify the correct Firmware Update utility is being used.",
          "Manually cycle power to the sensor (allow 2 minutes to complete).",
          "Contact Mervane Customer Support if the problem persists.",
         }},
        {{306},
         {
          "A error was detected while communicating with the sensor.",
          "This error can occur when updating firmware while running inspections.",
          "Recommended Action(s):",
         },
         {
          "Verify the sensor is energized and properly connected.",
          "Exit the Firmware Update utility and stop any running inspections.",
          "Disable/stop external triggers to the sensor.",
          "Repeat the firmware update again to correct the problem.",
          "Contact Mervane Customer Support if the problem persists.",
         }},
        {{350, 351, 352},
         {
          "An error occured placing the sensor into safe update mode.",
          "Recommended Action(s):",
         },
         {
          "Close the Firmware Update utility.",
          "Manually cycle power to the sensor (allow 2 minutes to complete).",
          "Repeat the firmware update again to correct the problem.",
          "Contact Mervane Customer Support if the problem persists.",
         }},
        {{401},
         {
          "A error was detected while erasing local working files from the PC.",
          "Recommended Action(s):",
         },
         {
          "Verify only one instance of this program is running.",
          "Verify the working drive (C:\\) is not full and not write protected.",
          "Contact Mervane Customer Support if the problem persists.",
         }},
        {{402},
         {
          "A error was detected while writing local working files to the PC.",
          "Recommended Action(s):",
         },
         {
          "Verify only one instance of this program is running.",
          "Verify the working drive (C:\\) is not full and not write protected.",
          "Contact Mervane Customer Support if the problem persists.",
         }},
        {{500, 501, 503, 504},
         {
          "File verification failed during the firmware update.",
          "Recommended Action(s):",
         },
         {
          "Verify that the correct Firmware Update media is being used.",
          "Verify the correct sensor and IP address are being used.",
          "Repeat the firmware update again to correct the problem.",
          "Contact Mervane Customer Support if the problem persists.",
         }},
        {{502},
         {
          "The Physical Address detected during 'Connect' differs from 'Update'.",
          "The error will occur if the sensor is changed between these steps.",
          "Switching sensors between 'Connect' and 'Update' is not allowed.",
          "Recommended action(s):",
         },
         {
          "Repeat the entire update process using the same sensor only.",
         }},
        {{550, 551, 552},
         {
          "The sensor failed to properly start up after the verification reboot.",
          "Recommended action(s):",
         },
         {
          "Manually cycle power to the sensor (allow 2 minutes to complete).",
          "Repeat the firmware update again to correct the problem.",
          "Contact Mervane Customer Support if the problem persists.",
         }},
        {{800, 801},
         {
          "The target firmware media is missing required files.",
          "The update can not proceed without these missing files.",
          "Recommended Action(s):",
         },
         {
          "Verify the correct firmware update media is being used.",
          "Contact Mervane Customer Support if the problem persists.",
         }},
        {{810, 811},
         {
          "The update media holds a damaged or mismatched file.",
          "The sensor was not changed.",
          "Recommended Action(s):",
         },
         {
          "Obtain an intact copy of the update media from Mervane Engineering.",
          "Contact Mervane Customer Support if the problem persists.",
         }},
        {{812},
         {
          "The update service module of this program is missing on the PC.",
          "The sensor was not contacted.",
          "Recommended Action(s):",
         },
         {
          "Start Flashlane from its installation folder, which holds Flashserve.out beside the program.",
          "Reinstall Flashlane if the file is missing there.",
         }},
        {{802},
         {
          "No available update media (firmware release) was found for this sensor.",
          "Recommended Action(s):",
         },
         {
          "Verify the correct sensor and IP address are being used.",
          "Verify the Flashlane is being run from a valid location.",
         }},
        {{1005},
         {
          "Possible Incompatible Issue(s) Detected",
         },
         {}},
    };
    return rows;
}

// Used when no table row holds the code. It stays outside ErrorTextRows and has no codes, so the
// search cannot find it, and GetErrorText can tell a fallback from a match by comparing addresses.
// Moving it into the table would break that distinction. Its wording has to suit whatever code
// arrives, so it names no particular cause.
const ErrorTextRow kGenericErrorText{
    {},
    {"A error was detected while configuring the sensor firmware.", "Recommended Action(s):"},
    {"Verify the correct sensor and IP address are being used.",
     "Verify the sensor is energized and communication cables properly attached.",
     "Verify the correct firmware update media is being used.",
     "Contact Mervane Customer Support if the problem persists."}};

}  // namespace

// Shares code 105 with the table but not its text. The table row states that an update was
// interrupted and asks to run it again; this notice is given on connect, where just the missing
// files are known, so it names an interrupted update as a comparison and asks to run the update
// now. A change to the advice in one, such as not cycling power, probably belongs in the other as
// well.
std::string IncompleteFirmwareNotice()
{
    MessageText text;
    text.AddLine("The sensor's firmware is incomplete: its flash lacks files of its firmware, as after an "
                 "interrupted firmware update.");
    text.AddLine("The sensor may not start again once it is switched off.");
    text.AddLine("Recommended Action(s):");
    text.AddItem("Do NOT cycle power to the sensor.");
    text.AddItem("Run the firmware update now to complete the firmware.");
    text.AddItem("Contact Mervane Customer Support if the problem persists.");
    // The header is written out here because GetErrorText would add the table's text for 105 along
    // with it. It must keep the form used there: the code in brackets, then two newlines, which
    // leave one blank line before the text.
    return "(ErrorCode=105)\n\n" + text.Text();
}

// Overwrites out in both cases, so a caller that gets false still has a complete notice to show.
// The result tells whether the text is specific to the code, not whether there is a text. For
// example, 205 finds the row of 204, 205 and 206 and gives true, while 0 or 302 finds none and
// gives false with the generic lines.
bool GetErrorText(int code, std::string& out)
{
    // Starting from the generic row means the pointer is never null, and a search without a match
    // needs no branch of its own.
    const ErrorTextRow* row = &kGenericErrorText;
    for (const ErrorTextRow& candidate : ErrorTextRows()) {
        // Codes are compared for equality, not as ranges: a new code between two listed ones, such
        // as 505 after 504, gets the generic text until it is entered in a row.
        if (std::find(candidate.codes.begin(), candidate.codes.end(), code) != candidate.codes.end()) {
            row = &candidate;
            break;
        }
    }
    MessageText text;
    // Lines go in before items, because the last line is usually the heading that the items stand
    // under.
    for (const char* line : row->lines) {
        text.AddLine(line);
    }
    for (const char* item : row->items) {
        text.AddItem(item);
    }
    // Prints the code that was passed in, not the first code of the row. Codes 350, 351 and 352
    // give the same text, and this number is what still tells them apart when an operator reports
    // the notice.
    out = "(ErrorCode=" + std::to_string(code) + ")\n\n" + text.Text();
    // Compares addresses, not contents, so a table row worded exactly like the generic one would
    // still count as known.
    return row != &kGenericErrorText;
}

}  // namespace flashlane
