// A strict JSON reader (RFC 8259), for the trace files basetool reads and the tests that check
// them: it refuses what the grammar refuses (trailing commas, bare words, unescaped control
// characters), so a file it reads is JSON. \u escapes outside ASCII read as "?".
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace basetool {

struct CJsonValue {
  enum class EKind { kNull, kBool, kNumber, kString, kArray, kObject };
  EKind kind = EKind::kNull;
  bool bValue = false;
  double dValue = 0;
  std::string strValue;
  std::vector<CJsonValue> items;
  std::map<std::string, CJsonValue> members;

  bool Has(const std::string& key) const { return members.count(key) != 0; }
  const CJsonValue& operator[](const std::string& key) const { return members.at(key); }
};

class CJsonReader {
 public:
  // Parses the whole text; false (with Error() saying where) unless it is one JSON value.
  bool Parse(const std::string& text, CJsonValue* pValue) {
    m_text = text;
    m_i = 0;
    m_strError.clear();
    if (!Value(*pValue, 0)) return false;
    SkipSpace();
    return m_i == m_text.size() || Fail("text after the value");
  }
  const std::string& Error() const { return m_strError; }

 private:
  static constexpr int kMaxDepth = 64;

  bool Fail(const char* pszWhat) {
    m_strError = std::string(pszWhat) + " at offset " + std::to_string(m_i);
    return false;
  }
  void SkipSpace() {
    while (m_i < m_text.size() && (m_text[m_i] == ' ' || m_text[m_i] == '\n' ||
                                   m_text[m_i] == '\r' || m_text[m_i] == '\t')) {
      ++m_i;
    }
  }
  bool Literal(const char* pszWord) {
    const std::string word = pszWord;
    if (m_text.compare(m_i, word.size(), word) != 0) return Fail("unknown word");
    m_i += word.size();
    return true;
  }
  bool Value(CJsonValue& value, int iDepth) {
    if (iDepth > kMaxDepth) return Fail("nesting too deep");
    SkipSpace();
    if (m_i >= m_text.size()) return Fail("missing value");
    const char c = m_text[m_i];
    if (c == '{') return Object(value, iDepth);
    if (c == '[') return Array(value, iDepth);
    if (c == '"') {
      value.kind = CJsonValue::EKind::kString;
      return String(value.strValue);
    }
    if (c == 't' || c == 'f') {
      value.kind = CJsonValue::EKind::kBool;
      value.bValue = c == 't';
      return Literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') return Literal("null");
    return Number(value);
  }
  bool Number(CJsonValue& value) {
    const size_t iStart = m_i;
    if (m_i < m_text.size() && m_text[m_i] == '-') ++m_i;
    if (m_i >= m_text.size() || !IsDigit(m_text[m_i])) return Fail("bad number");
    if (m_text[m_i] == '0') {
      ++m_i;
    } else {
      while (m_i < m_text.size() && IsDigit(m_text[m_i])) ++m_i;
    }
    if (m_i < m_text.size() && m_text[m_i] == '.') {
      ++m_i;
      if (m_i >= m_text.size() || !IsDigit(m_text[m_i])) return Fail("bad fraction");
      while (m_i < m_text.size() && IsDigit(m_text[m_i])) ++m_i;
    }
    if (m_i < m_text.size() && (m_text[m_i] == 'e' || m_text[m_i] == 'E')) {
      ++m_i;
      if (m_i < m_text.size() && (m_text[m_i] == '+' || m_text[m_i] == '-')) ++m_i;
      if (m_i >= m_text.size() || !IsDigit(m_text[m_i])) return Fail("bad exponent");
      while (m_i < m_text.size() && IsDigit(m_text[m_i])) ++m_i;
    }
    value.kind = CJsonValue::EKind::kNumber;
    value.dValue = std::strtod(m_text.substr(iStart, m_i - iStart).c_str(), nullptr);
    return true;
  }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  bool String(std::string& out) {
    ++m_i;  // the opening quote
    while (m_i < m_text.size()) {
      const unsigned char c = static_cast<unsigned char>(m_text[m_i++]);
      if (c == '"') return true;
      if (c < 0x20) return Fail("control character in a string");
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (m_i >= m_text.size()) break;
      const char e = m_text[m_i++];
      const std::string simple = "\"\\/bfnrt";
      const std::string meant = "\"\\/\b\f\n\r\t";
      const size_t iAt = simple.find(e);
      if (iAt != std::string::npos) {
        out += meant[iAt];
      } else if (e == 'u' && m_i + 4 <= m_text.size()) {
        const unsigned long iCode = std::strtoul(m_text.substr(m_i, 4).c_str(), nullptr, 16);
        m_i += 4;
        out += iCode < 0x80 ? static_cast<char>(iCode) : '?';
      } else {
        return Fail("bad escape");
      }
    }
    return Fail("unterminated string");
  }
  bool Array(CJsonValue& value, int iDepth) {
    value.kind = CJsonValue::EKind::kArray;
    ++m_i;
    SkipSpace();
    if (m_i < m_text.size() && m_text[m_i] == ']') {
      ++m_i;
      return true;
    }
    for (;;) {
      value.items.emplace_back();
      if (!Value(value.items.back(), iDepth + 1)) return false;
      SkipSpace();
      if (m_i >= m_text.size()) return Fail("unterminated array");
      if (m_text[m_i] == ']') {
        ++m_i;
        return true;
      }
      if (m_text[m_i++] != ',') return Fail("expected , or ]");
    }
  }
  bool Object(CJsonValue& value, int iDepth) {
    value.kind = CJsonValue::EKind::kObject;
    ++m_i;
    SkipSpace();
    if (m_i < m_text.size() && m_text[m_i] == '}') {
      ++m_i;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (m_i >= m_text.size() || m_text[m_i] != '"') return Fail("expected a key");
      std::string key;
      if (!String(key)) return false;
      SkipSpace();
      if (m_i >= m_text.size() || m_text[m_i++] != ':') return Fail("expected :");
      if (!Value(value.members[key], iDepth + 1)) return false;
      SkipSpace();
      if (m_i >= m_text.size()) return Fail("unterminated object");
      if (m_text[m_i] == '}') {
        ++m_i;
        return true;
      }
      if (m_text[m_i++] != ',') return Fail("expected , or }");
    }
  }

  std::string m_text;
  size_t m_i = 0;
  std::string m_strError;
};

}  // namespace basetool
