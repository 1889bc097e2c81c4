#pragma once
// The list of tasks, for the shell's task display.

// Fills ids with up to maxTasks ids of existing tasks, in id order; returns how many.
int taskIdListGet(int ids[], int maxTasks);
