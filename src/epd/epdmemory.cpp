/*
 * Wraps malloc and free so that running out of memory ends the process, and builds the kit's
 * strings and word list on top. A split empties the shared list in EPDKit, then cuts the text at
 * white space and appends one node per word, each with its own copy. Counting and lookup walk that
 * list from its head.
 */
#include "epd/epdmemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "epd/epdkit.h"

namespace {

void appendToken(const char* word) {
  auto* token = static_cast<EPDToken*>(EPDMemoryGrab(sizeof(EPDToken)));
  token->word = EPDStringGrab(word);
  EPDLinkLast(EPDKit.tokens.first, EPDKit.tokens.last, token);
}

}  // namespace

void EPDFatal(const char* message) {
  std::fprintf(stderr, "EPD Fatal error: %s.\n", message);
  std::fflush(stderr);
  std::exit(1);
}

void* EPDMemoryGrab(std::size_t size) {
  // malloc(0) may answer null, which would be taken for exhausted memory, so one byte is asked for
  // instead.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (!block) EPDFatal("EPDMemoryGrab");
  return block;
}

void EPDMemoryFree(void* block) { std::free(block); }

char* EPDStringGrab(const char* text) {
  if (!text) text = "";
  std::size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(EPDMemoryGrab(length + 1));
  std::memcpy(copy, text, length + 1);
  return copy;
}

char* EPDStringAppendChar(char* string, char c) {
  // A null string counts as empty, so appending to it gives a one-character string.
  std::size_t length = string ? std::strlen(string) : 0;
  auto* longer = static_cast<char*>(EPDMemoryGrab(length + 2));
  if (length) std::memcpy(longer, string, length);
  longer[length] = c;
  longer[length + 1] = '\0';
  EPDMemoryFree(string);
  return longer;
}

void EPDReleaseTokens() {
  EPDTokenList& tokens = EPDKit.tokens;
  while (tokens.first) {
    EPDToken* next = tokens.first->next;
    EPDMemoryFree(tokens.first->word);
    EPDMemoryFree(tokens.first);
    tokens.first = next;
  }
  tokens.last = nullptr;
}

void EPDSplitTokens(const char* text) {
  // The old words are freed first, so the text must not be one of them.
  EPDReleaseTokens();
  if (!text) return;
  const char* p = text;
  while (*p) {
    while (*p && EPDIsWhiteSpace(*p)) ++p;
    // Trailing white space ends here; without this test it would add an empty word.
    if (!*p) break;
    char* word = EPDStringGrab("");
    while (*p && !EPDIsWhiteSpace(*p)) word = EPDStringAppendChar(word, *p++);
    appendToken(word);
    EPDMemoryFree(word);
  }
}

int EPDTokenCount() {
  int count = 0;
  for (const EPDToken* t = EPDKit.tokens.first; t; t = t->next) ++count;
  return count;
}

const char* EPDTokenGet(int index) {
  if (index < 0) return nullptr;
  for (const EPDToken* t = EPDKit.tokens.first; t; t = t->next)
    if (index-- == 0) return t->word;
  return nullptr;
}
