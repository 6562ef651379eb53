// Any document, through expat: the reader that decides for every document the common reader
// hands back (and so the one that tells a broken file).
#include <expat.h>

#include <memory>

#include "Config/XmlTree.h"

namespace Base::platform::details {
namespace {

struct CParserDeleter {
  void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

struct CParseState {
  XML_Parser parser = nullptr;
  CXmlTree* pTree = nullptr;
  CXmlTreeBuilder* pBuilder = nullptr;
};

void XMLCALL OnStart(void* pData, const XML_Char* pszName, const XML_Char** ppAttributes) {
  auto* pState = static_cast<CParseState*>(pData);
  CXmlTree& tree = *pState->pTree;
  pState->pBuilder->StartElement(pszName, std::char_traits<char>::length(pszName),
                                 static_cast<size_t>(XML_GetCurrentByteIndex(pState->parser)));
  for (const XML_Char** pp = ppAttributes; *pp != nullptr; pp += 2) {
    CXmlAttribute attribute;
    attribute.name = tree.Append(pp[0], std::char_traits<char>::length(pp[0]));
    attribute.value = tree.Append(pp[1], std::char_traits<char>::length(pp[1]));
    tree.attributes.push_back(attribute);
  }
  pState->pBuilder->EndStartTag(static_cast<size_t>(XML_GetCurrentByteCount(pState->parser)));
}

void XMLCALL OnEnd(void* pData, const XML_Char*) {
  static_cast<CParseState*>(pData)->pBuilder->EndElement();
}

}  // namespace

bool ReadWithExpat(const std::string& strBytes, const char* pszEncoding, CXmlTree* pTree) {
  CXmlTreeBuilder builder(pTree);
  std::unique_ptr<XML_ParserStruct, CParserDeleter> parser(XML_ParserCreate(pszEncoding));
  if (!parser) return false;
  CParseState state{parser.get(), pTree, &builder};
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), &OnStart, &OnEnd);
  // Parsing in one call keeps every byte index relative to the start of strBytes.
  const bool bParsed = strBytes.size() <= static_cast<size_t>(INT32_MAX) &&
                       XML_Parse(parser.get(), strBytes.data(), static_cast<int>(strBytes.size()),
                                 XML_TRUE) == XML_STATUS_OK;
  if (!bParsed || pTree->elements.empty()) {
    pTree->Clear();
    return false;
  }
  return true;
}

}  // namespace Base::platform::details
