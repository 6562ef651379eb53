#include "platform/posix/CommandLine.h"

#include "platform/ProcessSpawn.h"

namespace Base::platform::posix {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Characters a backslash escapes inside double quotes; before any other it stays literal.
bool IsEscapableInDoubleQuotes(char c) {
  return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

}  // namespace

bool SplitCommandLine(const std::string& commandLine, std::vector<std::string>* pWords) {
  std::vector<std::string> words;
  std::string word;
  bool bInWord = false;  // quotes make a word even when it stays empty
  const size_t n = commandLine.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = commandLine[i];
    if (IsBlank(c)) {
      if (bInWord) words.push_back(std::move(word));
      word.clear();
      bInWord = false;
    } else if (c == '\\') {
      if (i + 1 == n) {
        word.push_back(c);  // nothing to escape: kept as it is
      } else if (commandLine[++i] != '\n') {
        word.push_back(commandLine[i]);
      } else {
        continue;  // line continuation
      }
      bInWord = true;
    } else if (c == '\'') {
      const size_t iEnd = commandLine.find('\'', i + 1);
      if (iEnd == std::string::npos) return false;
      word.append(commandLine, i + 1, iEnd - i - 1);
      i = iEnd;
      bInWord = true;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= n) return false;
        if (commandLine[i] == '"') break;
        if (commandLine[i] == '\\' && i + 1 < n && IsEscapableInDoubleQuotes(commandLine[i + 1])) {
          if (commandLine[++i] != '\n') word.push_back(commandLine[i]);
        } else {
          word.push_back(commandLine[i]);
        }
      }
      bInWord = true;
    } else {
      word.push_back(c);
      bInWord = true;
    }
  }
  if (bInWord) words.push_back(std::move(word));
  *pWords = std::move(words);
  return true;
}

}  // namespace Base::platform::posix

namespace Base::platform {

// Each word in single quotes, where nothing is special; a quote itself is written '\''.
std::string QuoteCommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line.push_back(' ');
    line.push_back('\'');
    for (char c : word) {
      if (c == '\'') {
        line += "'\\''";
      } else {
        line.push_back(c);
      }
    }
    line.push_back('\'');
  }
  return line;
}

}  // namespace Base::platform
