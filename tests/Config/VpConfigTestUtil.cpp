/*
 * Puts the static settings back to fixed values, wraps lines into a small settings document, and
 * picks one attribute out of file text. The lookup is a plain string search that bypasses the XML
 * reader, so a check on a saved file does not depend on the code that wrote it.
 */
#include "tests/Config/VpConfigTestUtil.h"

namespace vpconfigtest {

void ResetSettings() {
  using C = CVpConfig;
  struct Field {
    int* p;
    int iLoad;
  };
  const Field kFields[] = {
      {&C::m_iERCLever, -1},
      {&C::m_iDisplayErrorRate, 20},
      {&C::m_iIsOpenDemuxModel, 1},
      {&C::m_iIsOpenDrawCallbak, 0},
      {&C::m_iIsOpenConfig_displayCardMode, 2},
      {&C::m_iDisplayCardMode, 1},
      {&C::m_iPlayctrl_buffer_size, -1},
      {&C::m_iNetwork_perfor_value, -2},
      {&C::m_iIsOpenStreamControl, -2},
      {&C::m_iIsDistributionOptimize, 1},
      {&C::m_iIsWriteWholeStream, 0},
      {&C::m_iIsWriteWholeLog, 0},
      {&C::m_iMaxFileSizeWholeStreamOrLog, 60},
      {&C::m_iXmlEffectiveTimeWholeStreamOrLog, 1},
      {&C::m_iIsOpenGb35114, 0},
      {&C::m_iIsqualityAnalys, 2},
      {&C::m_qualityAnalys_cycleTime, 3},
      {&C::m_iMediaConfig, 0},
      {&C::m_iIsOpenNLD, 0},
      {&C::m_iIsOpenConfig_sendDelaydata, 0},
      {&C::m_sendDelaydata_cycleTime, 120},
      {&C::m_iIsConvertMP4, -1},
      {&C::m_iIsOpenConfig_RealAdapt, -1},
      {&C::m_iIsOpenConfig_PlayBackAdapt, -1},
      {&C::m_iDisplayEngine, -1},
      {&C::m_iInstanceType, -1},
      {&C::m_iValue, 0},
      {&C::m_iUdpMinPort, -1},
      {&C::m_iUdpMaxPort, -1},
      {&C::m_iTcpMinPort, -1},
      {&C::m_iTcpMaxPort, -1},
      {&C::m_iReStartDpIsOpen, 1},
      {&C::m_iTarnDecode, -1},
      {&C::m_iReStartDpErrType, 0},
      {&C::m_iStrategyEnable, -1},
      {&C::s_iTimeCorrection, -1},
      {&C::s_iFrameDrag, -1},
  };
  // Each field is stored on its own, so a thread reading meanwhile can see some fields reset and
  // others not yet.
  for (const Field& f : kFields) Store(*f.p, f.iLoad);
}

std::string ConfigWith(const std::string& strLines) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<config>\r\n" + strLines +
         "\r\n</config>\r\n";
}

std::string AttributeInFile(const std::string& strText, const std::string& strElement,
                            const std::string& strAttribute) {
  // The blank after the name keeps a longer element name with the same beginning from matching.
  const size_t iElement = strText.find("<" + strElement + " ");
  if (iElement == std::string::npos) return "<no element>";
  const size_t iTagEnd = strText.find('>', iElement);
  const std::string strTag = strText.substr(iElement, iTagEnd - iElement);
  // Both spellings count: a blank before the equals sign, as in cycle_time = "7", or none. The
  // leading blank stops a match on the tail of a longer name.
  size_t iAttr = strTag.find(" " + strAttribute + " ");
  if (iAttr == std::string::npos) iAttr = strTag.find(" " + strAttribute + "=");
  if (iAttr == std::string::npos) return "<no attribute>";
  // Only double quotes delimit the value, which comes back as written, with entities undecoded.
  const size_t iOpen = strTag.find('"', iAttr);
  const size_t iClose = strTag.find('"', iOpen + 1);
  return strTag.substr(iOpen + 1, iClose - iOpen - 1);
}

}  // namespace vpconfigtest
