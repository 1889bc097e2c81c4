#pragma once
// How long the engine waits on a sensor and between its steps, in
// milliseconds. The defaults are the product's; a program that drives the
// engine against scripted sensors may divide them all, so that the same
// steps, time-outs and countdowns pass in proportion and sooner.
namespace flashlane {

struct EngineWaits {
    // The shell client: how often a wait looks at the text received, and the
    // login's prompts.
    int shellPollMs = 200;
    int loginPromptMs = 10000;
    int passwordPromptMs = 5000;
    int shellPromptMs = 5000;
    // The socket to report its connection after the connect; the pause that
    // lets a logout reach the sensor before the connection closes.
    int connectConfirmMs = 1000;
    int logoutMs = 2000;

    // Replies to shell commands: a lookup or short command; the boot ROM's
    // version, comparison and version record; a folder made; a file's keyed
    // digest; the task list; and the commands that take the sensor long
    // (stopping the inspection, the boot ROM's extraction and installation,
    // the install folder commands, a version value).
    int replyMs = 5000;
    int bootRomReplyMs = 10000;
    int mkdirReplyMs = 15000;
    int fileKeyReplyMs = 15000;
    int taskListReplyMs = 20000;
    int longReplyMs = 60000;

    // The unit of the engine's countdowns and rounds: the restart countdown
    // and its probes, the camera head's flash rounds, the conversion's start.
    int secondMs = 1000;
    // The reboot: the service's answer to the reboot command, then a pause.
    int rebootAnswerMs = 3000;
    int afterRebootMs = 5000;

    // Pauses: before a failed upload is tried again, between conversion
    // status polls, after each firmware download (and on slow sensors).
    int uploadRetryMs = 3000;
    int conversionPollMs = 500;
    int downloadPauseMs = 200;
    int slowDownloadPauseMs = 1500;

    // Every wait divided by the divisor (at least 1 ms each), for tests
    // that run the engine's steps faster in the same proportions.
    EngineWaits DividedBy(int divisor) const;
};

}  // namespace flashlane
