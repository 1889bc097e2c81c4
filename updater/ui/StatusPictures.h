#pragma once
// The pictures of a page's status area, by their resource numbers.
#include <QPixmap>

namespace flashlane {

namespace StatusPicture {
constexpr int kFailure = 143;     // black prohibition sign on red
constexpr int kSuccess = 144;     // black check mark on green
constexpr int kToPc = 145;        // sensor, arrow down into a folder
constexpr int kToSensor = 146;    // folder, arrow up into the sensor
constexpr int kWarning = 147;     // exclamation mark in a yellow triangle
constexpr int kNeutral = 148;     // plain black
}  // namespace StatusPicture

// The picture drawn for a resource number; plain black for an unknown one.
QPixmap MakeStatusPicture(int bitmap);

}  // namespace flashlane
