// The command set's messages: every message replaces the one before in the
// message buffer (EPDGlue.EPDGlueMessageBuffer, 255 characters), and each
// is also kept for the user, who sees the messages of a command once it has
// run.
#pragma once

constexpr int epdMessageBufferSize = 256;

void EPDGlueMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A text a command shows the user (a PGN game, the tag lines).
void EPDGlueShow(const char* text);
