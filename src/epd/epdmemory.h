// The EPD kit's memory, strings, fatal path and token list.  Every block
// the kit allocates comes from EPDMemoryGrab, which never returns null:
// when memory runs out the process ends through EPDFatal instead.
#pragma once

#include <cstddef>

// Prints "EPD Fatal error: <message>.\n" on the error stream and ends the
// process with exit code 1.
[[noreturn]] void EPDFatal(const char* message);

// A new block of `size` bytes (0 is taken as 1); never null.
void* EPDMemoryGrab(std::size_t size);
// Releases a kit block; null is ignored.
void EPDMemoryFree(void* block);

// A new kit string holding a copy of the text (null is copied as "").
char* EPDStringGrab(const char* text);
// A new kit string of the old one followed by `c`; the old one is released.
char* EPDStringAppendChar(char* string, char c);

// The kit's token list: the words of the last text split, in text order,
// held in EPDKit.tokens (epdkit.h).  A word obtained from EPDTokenGet is
// valid until the next split.
struct EPDToken {
  char* word;
  EPDToken* previous;
  EPDToken* next;
};
struct EPDTokenList {
  EPDToken* first = nullptr;
  EPDToken* last = nullptr;
};
void EPDSplitTokens(const char* text);
int EPDTokenCount();
const char* EPDTokenGet(int index);
// Releases every node of the token list.
void EPDReleaseTokens();

// The six white-space characters of the kit's texts.
inline bool EPDIsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The kit's lists are doubly linked with their head and tail in the owner:
// a node goes in at the tail, and comes out from anywhere.
template <typename Node>
void EPDLinkLast(Node*& first, Node*& last, Node* node) {
  node->previous = last;
  node->next = nullptr;
  (last ? last->next : first) = node;
  last = node;
}
template <typename Node>
void EPDUnlink(Node*& first, Node*& last, Node* node) {
  (node->previous ? node->previous->next : first) = node->next;
  (node->next ? node->next->previous : last) = node->previous;
  node->previous = node->next = nullptr;
}
