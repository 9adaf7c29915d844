#pragma once
// The example scripts as the program tests run them: their commands and
// the texts they say their output holds.
#include <fstream>
#include <string>
#include <vector>

// The commands of an example script (comments, blank lines and screen
// snapshots left out).
inline std::vector<std::string> commandsOf(const std::string& name) {
  std::ifstream file(std::string(KOLP_SOURCE_DIR) + "/examples/" + name);
  std::vector<std::string> commands;
  for (std::string line; std::getline(file, line);)
    if (!line.empty() && line[0] != '#' && line.rfind("snapshot", 0) != 0) commands.push_back(line);
  return commands;
}

// Its "# expect:" texts, in order.
inline std::vector<std::string> expectedTexts(const std::string& name) {
  std::ifstream file(std::string(KOLP_SOURCE_DIR) + "/examples/" + name);
  std::vector<std::string> texts;
  const std::string mark = "# expect: ";
  for (std::string line; std::getline(file, line);)
    if (line.rfind(mark, 0) == 0) texts.push_back(line.substr(mark.size()));
  return texts;
}
