#pragma once
// The measurement between points the PC picked on the image: the distance
// and offsets of two points and the angle they make about a vertex, taken
// along the camera file's real-world axes. It runs no tool and answers in
// every inspection mode.
#include "pclink/CommsMgr.h"

namespace lmsx::pclink {

// The angle in degrees of (x, y) about the vertex; 0 for a point at (0, 0),
// wherever the vertex is.
float angleAboutVertex(float x, float y, float vertexX, float vertexY);

// 1134: six floats (first point, second point, vertex); answers four floats
// (distance, angle from the first point to the second, x offset, y offset).
void run_measure_tool(CommsMgr& comms);

}  // namespace lmsx::pclink
