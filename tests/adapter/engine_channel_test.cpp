// The plug-in's files and the cutting of the engine's output into lines.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "adapter/engine_channel.h"
#include "support/engine_process.h"

using namespace calvaro;

namespace {

// Each string stands for one read. All of them go through the same splitter, so a line or line end
// cut between two reads depends on the state it keeps. Without `finish`, an unterminated tail does
// not show up in the result.
std::vector<std::string> split(const std::vector<std::string>& reads, bool finish = false) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  auto keep = [&](const char* line) { lines.push_back(line); };
  for (const std::string& r : reads) splitter.feed(r.data(), r.size(), keep);
  if (finish) splitter.finish(keep);
  return lines;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(AdapterChannel, LineEnds) {
  // Both "\r\n" and "\n\r" count as one line end, so the '\r' before "ghi" neither starts that
  // line nor adds an empty one.
  EXPECT_EQ(split({"abc\r\ndef\n\rghi\n"}), (Lines{"abc", "def", "ghi"}));
  EXPECT_EQ(split({"abc\r", "\n"}), (Lines{"abc"}));
  EXPECT_EQ(split({"abc\n", "\rdef\n"}), (Lines{"abc", "def"}));
  // A repeated "\r\n" yields no empty line, whereas a repeated bare "\n" does, as the "a\n\nb\n"
  // case below shows.
  EXPECT_EQ(split({"a\r\n\r\nb\n"}), (Lines{"a", "b"}));
  EXPECT_EQ(split({"one\ntwo\n"}), (Lines{"one", "two"}));
  EXPECT_EQ(split({"par", "tial\n"}), (Lines{"partial"}));
  EXPECT_EQ(split({"a\n\nb\n"}), (Lines{"a", "", "b"}));
  // The rest at the end of the output is handed on once.
  EXPECT_EQ(split({"done\nmove e2e4"}, true), (Lines{"done", "move e2e4"}));
}

TEST(AdapterChannel, OverlongLineIsCut) {
  std::string longLine(10000, 'x');
  // The line arrives as 3000 and then 7000 characters, so the limit must hold for the collected
  // length, not for a single read. What exceeds the buffer is dropped up to the line end; handed
  // on as a line of its own, it would make the count larger than 2.
  Lines lines = split({longLine.substr(0, 3000), longLine.substr(3000) + "\r\nmove e2e4\n"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(LineSplitter::kBufferSize, 'x'));
  EXPECT_EQ(lines[1], "move e2e4");
  // A line of exactly the buffer's length is whole.
  lines = split({std::string(LineSplitter::kBufferSize, 'y') + "\nz\n"});
  EXPECT_EQ(lines, (Lines{std::string(LineSplitter::kBufferSize, 'y'), "z"}));
}

TEST(AdapterChannel, PathsFromThePluginFile) {
  PluginPaths p = pluginPathsFor("/opt/Host/Engines/Sample.eng");
  // Only the plug-in name is put in lower case. The paths keep their case, which matters on a
  // case-sensitive file system.
  EXPECT_EQ(p.pluginName, "sample.eng");
  EXPECT_EQ(p.engineFolder, "/opt/Host/Engines/Sample/");
  EXPECT_EQ(p.program, "/opt/Host/Engines/Sample/Sample");
  EXPECT_EQ(p.settingsFile, "/opt/Host/Engines/Sample/Sample.init");
  // Names shorter than an extension are kept whole.
  p = pluginPathsFor("/e/ab");
  EXPECT_EQ(p.pluginName, "ab");
  EXPECT_EQ(p.engineFolder, "/e/ab/");
  EXPECT_EQ(p.program, "/e/ab/ab");
  p = pluginPathsFor("x");
  // With no slash in the name the paths stay relative.
  EXPECT_EQ(p.engineFolder, "x/");
  EXPECT_EQ(p.settingsFile, "x/x.init");
}

TEST(AdapterChannel, SettingsFile) {
  TempDirectory dir("calvaro-settings");
  std::string path = (dir.path / "sample.init").string();
  // The unnamed stream is destroyed at the end of this statement, which closes the file before it
  // is read below.
  std::ofstream(path) << "; comment\n"
                         "[support]\n"
                         "AnalyzeMode = TRUE\n"
                         "PonderMode=1\n"
                         "CastleAndEP=is True\n"
                         "[Parameter]\n"
                         "commandline=-x -y\n"
                         "Author=\"A. Writer\"\n"
                         "Engine="
                      << std::string(300, 'n') << "\n"
                      << "Logfile=true\n"
                         "[Other]\n"
                         "EvaluationWhite=true\n";
  EngineSettings s = readEngineSettings(path);
  // Section names, keys and the word "true" match in either case, and "is True" also counts as
  // true.
  EXPECT_TRUE(s.analyzeMode);
  // The value "1" does not count as true.
  EXPECT_FALSE(s.ponderMode);
  EXPECT_TRUE(s.castleAndEP);
  EXPECT_FALSE(s.evaluationWhite);  // in another section
  EXPECT_EQ(s.commandLine, "-x -y");
  EXPECT_EQ(s.author, "A. Writer");
  // The 300 characters are cut to the host's text length.
  EXPECT_EQ(s.engine, std::string(kHostTextLength, 'n'));
  EXPECT_TRUE(s.logfile);
  EXPECT_FALSE(s.debug);
  // No file: every flag false, every text empty.
  EngineSettings none = readEngineSettings((dir.path / "missing.init").string());
  EXPECT_FALSE(none.analyzeMode || none.logfile);
  EXPECT_TRUE(none.commandLine.empty() && none.author.empty());
}

TEST(AdapterChannel, CommandLineArguments) {
  EXPECT_EQ(splitCommandLine("-x -y"), (Lines{"-x", "-y"}));
  // Quotes group blanks without ending an argument, so a"b c"d becomes the single argument "ab
  // cd". Runs of blanks and the trailing one add no empty arguments.
  EXPECT_EQ(splitCommandLine("  xboard   \"my book.bin\" a\"b c\"d "), (Lines{"xboard", "my book.bin", "ab cd"}));
  // No shell reads the text: ";" and "$HOME" stay plain arguments.
  EXPECT_EQ(splitCommandLine("; rm -rf $HOME"), (Lines{";", "rm", "-rf", "$HOME"}));
  // An empty pair of quotes is one empty argument, while an empty text gives none.
  EXPECT_EQ(splitCommandLine("\"\""), (Lines{""}));
  EXPECT_TRUE(splitCommandLine("").empty());
}
