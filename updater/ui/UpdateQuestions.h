#pragma once
// The questions the pages ask the operator, kept together so that the
// pages and the review of all messages show the very same texts.
#include <QString>

#include <initializer_list>

namespace flashlane {

struct UpdateQuestion {
    QString heading;
    QString text;
};

// The warning before a connect to a sensor that may run an inspection: the
// first line names the page's operation, the problems follow as items.
UpdateQuestion RunningInspectionQuestion(const char* warning, std::initializer_list<const char*> problems);
// The update page's running-inspection warning.
UpdateQuestion RunningInspectionQuestion();
UpdateQuestion FactoryDefaultsQuestion();
UpdateQuestion SkipBackupQuestion();
UpdateQuestion InvalidPhysicalAddressQuestion();
UpdateQuestion UnknownVersionQuestion();
UpdateQuestion DowngradeQuestion();
// conversion: 1 when the sensor's store grows past twelve, -1 when it shrinks.
UpdateQuestion ConversionQuestion(int conversion);

}  // namespace flashlane
