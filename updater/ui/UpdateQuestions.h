#pragma once
// The questions the update page asks the operator, kept together so that
// the page and the review of all messages show the very same texts.
#include <QString>

namespace flashlane {

struct UpdateQuestion {
    QString heading;
    QString text;
};

UpdateQuestion RunningInspectionQuestion();
UpdateQuestion FactoryDefaultsQuestion();
UpdateQuestion SkipBackupQuestion();
UpdateQuestion InvalidPhysicalAddressQuestion();
UpdateQuestion UnknownVersionQuestion();
UpdateQuestion DowngradeQuestion();
// conversion: 1 when the sensor's store grows past twelve, -1 when it shrinks.
UpdateQuestion ConversionQuestion(int conversion);

}  // namespace flashlane
