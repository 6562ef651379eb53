// Records and handles through the C interface: error records and the last error, the circular
// buffer, the settings fields, files and versions, and the process walk.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Base/CircularBuffer.h"
#include "Base/Error.h"
#include "Base/VersionUtil.h"
#include "Base/VpConfig.h"
#include "Base/c/Buffer.h"
#include "Base/c/Config.h"
#include "Base/c/Error.h"
#include "Base/c/Process.h"
#include "Base/c/System.h"
#include "tests/support/TempDir.h"

namespace {

std::string Text(base_result (*fn)(base_error*, char*, size_t, size_t*), base_error* pError) {
  char out[128];
  EXPECT_EQ(fn(pError, out, sizeof(out), nullptr), BASE_OK);
  return out;
}

TEST(CRecordsTest, ErrorRecordsAndTheLastErrorMatchCpp) {
  base_error* pError = nullptr;
  ASSERT_EQ(base_error_Create(7, 1, 2, "(3, 4)", &pError), BASE_OK);
  int32_t iCode = 0;
  EXPECT_EQ(base_error_GetSubSystemErrorCode(pError, &iCode), BASE_OK);
  EXPECT_EQ(iCode, 7);
  EXPECT_EQ(Text(base_error_GetCasadingErrorInfo, pError), "(3, 4)");
  EXPECT_EQ(base_error_SetCode(pError, 3, 99), BASE_OK);
  EXPECT_EQ(base_error_SetCode(pError, 4, 99), BASE_E_INVALID_ARG);
  EXPECT_EQ(base_error_SetText(pError, 2, "two", 3), BASE_OK);
  EXPECT_EQ(base_error_SetExtInfo(pError, "k", "v", 1), BASE_OK);
  ASSERT_EQ(base_error_SetLastError(pError), BASE_OK);
  base_error_Destroy(pError);

  const Base::Error::ErrorCode cpp = Base::Error::GetLastError();
  EXPECT_EQ(cpp.m_iCode1, 1);
  EXPECT_EQ(cpp.m_iCode2, 2);
  EXPECT_EQ(cpp.m_iCode3, 99);
  EXPECT_EQ(cpp.m_strText2, "two");
  EXPECT_EQ(cpp.m_mapExtInfo.at("k"), "v");

  base_error* pLast = nullptr;
  ASSERT_EQ(base_error_GetLastError(&pLast), BASE_OK);
  std::map<std::string, std::string> entries;
  auto collect = [](void* pContext, const char* pKey, size_t iKey, const char* pValue,
                    size_t iValue) {
    (*static_cast<std::map<std::string, std::string>*>(pContext))[std::string(pKey, iKey)] =
        std::string(pValue, iValue);
  };
  EXPECT_EQ(base_error_ForEachExtInfo(pLast, collect, &entries), BASE_OK);
  EXPECT_EQ(entries, cpp.m_mapExtInfo);
  char out[8];
  EXPECT_EQ(base_error_GetExtInfo(pLast, "missing", out, sizeof(out), nullptr), BASE_E_FAILED);
  base_error_Destroy(pLast);
  EXPECT_EQ(base_error_DeleteThread(), BASE_OK);
  EXPECT_EQ(Base::Error::GetLastError().m_iCode3, Base::Error::ErrorCode().m_iCode3);
  EXPECT_EQ(base_error_MakeCascadingErrorStr(1, 2, out, sizeof(out), nullptr), BASE_OK);
  EXPECT_STREQ(out, Base::Error::MakeCascadingErrorStr(1, 2).c_str());
}

TEST(CRecordsTest, CircularBufferWrapsAsCpp) {
  base_buffer* pBuffer = nullptr;
  ASSERT_EQ(base_buffer_Create(4, &pBuffer), BASE_OK);
  const unsigned char abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(base_buffer_WriteBuffer(pBuffer, abc, 3), BASE_OK);
  EXPECT_EQ(base_buffer_WriteBuffer(pBuffer, abc, 3), BASE_OK);
  EXPECT_EQ(base_buffer_WriteBuffer(pBuffer, abc, 5), BASE_E_FAILED);
  size_t iSize = 0;
  EXPECT_EQ(base_buffer_GetBufferSize(pBuffer, &iSize), BASE_OK);
  EXPECT_EQ(iSize, 4u);
  base_buffer_span first{};
  base_buffer_span second{};
  ASSERT_EQ(base_buffer_ReadBuffer(pBuffer, SIZE_MAX, &first, &second), BASE_OK);
  std::string stored(reinterpret_cast<char*>(first.data), first.length);
  stored.append(reinterpret_cast<char*>(second.data), second.length);
  EXPECT_EQ(stored, "cabc");
  base_buffer* pCopy = nullptr;
  ASSERT_EQ(base_buffer_Copy(pBuffer, &pCopy), BASE_OK);
  unsigned char* pData = nullptr;
  ASSERT_EQ(base_buffer_Linearize(pCopy, &pData), BASE_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pData), 4), "cabc");
  EXPECT_EQ(base_buffer_EraseBegin(pBuffer, 1), BASE_OK);
  EXPECT_EQ(base_buffer_EraseeEnd(pBuffer, 1), BASE_OK);
  EXPECT_EQ(base_buffer_GetBufferSize(pBuffer, &iSize), BASE_OK);
  EXPECT_EQ(iSize, 2u);
  base_buffer_Destroy(pCopy);
  base_buffer_Destroy(pBuffer);
  base_buffer* pHuge = nullptr;
  EXPECT_EQ(base_buffer_Create(SIZE_MAX, &pHuge), BASE_E_INVALID_ARG);
  EXPECT_EQ(pHuge, nullptr);
}

TEST(CRecordsTest, SettingsFieldsAreTheLibrarysOwn) {
  int32_t* pField = nullptr;
  ASSERT_EQ(base_config_IntField("s_iFrameDrag", &pField), BASE_OK);
  EXPECT_EQ(pField, &CVpConfig::s_iFrameDrag);
  const int iSaved = CVpConfig::m_iERCLever;
  EXPECT_EQ(base_config_SetInt("m_iERCLever", 77), BASE_OK);
  EXPECT_EQ(CVpConfig::m_iERCLever, 77);
  CVpConfig::m_iERCLever = iSaved;
  int32_t iValue = 0;
  EXPECT_EQ(base_config_GetInt("m_iERCLever", &iValue), BASE_OK);
  EXPECT_EQ(iValue, iSaved);
  EXPECT_EQ(base_config_GetInt("m_szFileName", &iValue), BASE_E_INVALID_ARG);
  EXPECT_EQ(base_config_GetInt(nullptr, &iValue), BASE_E_INVALID_ARG);
  EXPECT_EQ(base_config_GetBool("m_bIsStartThread", &iValue), BASE_OK);
  EXPECT_EQ(iValue, CVpConfig::m_bIsStartThread ? 1 : 0);
}

TEST(CRecordsTest, SettingsFileReadAndSavedThroughTheInterface) {
  testsupport::CTempDir dir;
  const std::string folder = dir.Path() + testsupport::CTempDir::kSeparator;
  ASSERT_EQ(base_config_ReadConfigFile(folder.c_str()), BASE_OK);
  EXPECT_FALSE(testsupport::ReadFileText(dir.File("Config_vp.xml")).empty());
  ASSERT_EQ(base_config_UpdateQualityAnalysTime(9, 1), BASE_OK);
  CVpConfig::m_qualityAnalys_cycleTime = 3;
  int32_t iCycle = 0;
  EXPECT_EQ(base_config_GetCycle_time(&iCycle), BASE_OK);
  EXPECT_EQ(iCycle, 9);
  size_t iRequired = 0;
  EXPECT_EQ(base_config_GetWriteStreamOrLogPath(nullptr, 0, &iRequired), BASE_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(iRequired, CVpConfig::m_cWriteStreamOrLogPath.size());
  EXPECT_EQ(base_config_ReadConfigFile(nullptr), BASE_E_INVALID_ARG);
}

TEST(CRecordsTest, FilesGuidsAndVersions) {
  char out[128];
  size_t iRequired = 0;
  ASSERT_EQ(base_system_CreateGuid(out, sizeof(out), &iRequired), BASE_OK);
  EXPECT_EQ(iRequired, 32u);
  EXPECT_STREQ(base_system_BaseLibVersion(), Base::BaseLibVersion());
  uint32_t iCode = 0;
  EXPECT_EQ(base_system_GetVersionInfo("nothing-loaded-by-this-name", out, 99, &iCode),
            BASE_E_INVALID_ARG);
  EXPECT_EQ(base_system_GetclippingPath("C:\\A\\B\\C", 2, out, sizeof(out), nullptr), BASE_OK);
  EXPECT_STREQ(out, "C:\\A");
  testsupport::CTempDir dir;
  const std::string nested = dir.File("x") + "/y/";
  EXPECT_EQ(base_system_MakeFullPathDir(nested.c_str()), BASE_OK);
  EXPECT_EQ(base_system_DeleteDir(dir.File("x").c_str()), BASE_OK);
  EXPECT_EQ(base_system_DeleteDir(nullptr), BASE_E_INVALID_ARG);
}

struct CWalk {
  uint32_t iSelf = 0;
  int iSeen = 0;
};

int32_t BASE_CALL OnlySelf(void* pContext, const base_process_entry* pEntry) {
  auto* pWalk = static_cast<CWalk*>(pContext);
  ++pWalk->iSeen;
  return pEntry->th32ProcessID == pWalk->iSelf ? 1 : 0;
}

TEST(CRecordsTest, ProcessWalkHandsEntriesToTheHostFilter) {
  CWalk walk;
  ASSERT_EQ(base_process_GetProcId(base_process_Current(), &walk.iSelf), BASE_OK);
  const base_process_filter filter{"test.self", OnlySelf, &walk};
  base_process_iterator* pIterator = nullptr;
  ASSERT_EQ(base_process_CreateIterator(nullptr, &filter, &pIterator), BASE_OK);
  base_process_entry entry{};
  ASSERT_EQ(base_process_NextProcessEntry(pIterator, &entry), BASE_OK);
  EXPECT_EQ(entry.th32ProcessID, walk.iSelf);
  EXPECT_EQ(entry.dwSize, 568u);
  EXPECT_EQ(base_process_NextProcessEntry(pIterator, &entry), BASE_E_FAILED);
  EXPECT_GT(walk.iSeen, 1);
  base_process_DestroyIterator(pIterator);
  int32_t iAlive = 0;
  EXPECT_EQ(base_process_IsAliveProcessId(walk.iSelf, &iAlive), BASE_OK);
  EXPECT_EQ(iAlive, 1);
  EXPECT_EQ(base_process_LaunchApp("", 0, 1, nullptr), BASE_E_FAILED);
}

}  // namespace
