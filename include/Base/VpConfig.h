// The video-play settings (Config_vp.xml), the monitor that follows its edits, and the
// whole-stream capture files.
#pragma once

#include <map>
#include <string>
#include <thread>

#include "Base/Portability.h"
#include "Base/Runtime.h"

// Static part: the settings and the monitor, usable from any thread (fields are plain values
// that the host reads directly; a reader may see the previous or the current value).
// Object part: one whole-stream capture file, used by one thread at a time; the registry of
// open files has no lock, so GetMp4FileName, CloseMp4File and CloseAllMp4File must not run at
// the same time on different threads.
class BASE_API CVpConfig {
 public:
  // ---- Settings file ----------------------------------------------------------------------
  // Sets m_cWriteStreamOrLogPath from dir, writes the default dir/Config_vp.xml when it is
  // missing (dir itself is not created), and stores every accepted value found in the file.
  // Reports nothing: a missing, unreadable or malformed file changes no setting. Holds
  // configFileMutex for its whole run; blocks for the file's read (and write).
  static void ReadConfigFile(std::string dir);
  // path = the directory that holds the library's own module file.
  static void GetConfigFilePath(std::string& path);
  // As GetConfigFilePath, but a directory named "pd" (any case) gives its parent.
  static void GetDPConfigFilePath(std::string& path);

  // ---- Monitor ----------------------------------------------------------------------------
  // Starts the monitor thread on dir (XmlFileDetect) unless one runs already, in which case
  // dir is ignored. Call from one controlling thread, as WriteStreamOrLogDelThread.
  static void WriteStreamOrLogCreateThread(std::string dir);
  // Stops the monitor and waits for its thread to end (at most one reading of the file).
  // Does nothing when no monitor runs. Unloading the library does this too.
  static void WriteStreamOrLogDelThread();
  // Whether the monitor runs (m_bIsStartThread).
  static bool GetIsThread();
  // The monitor's body: re-reads dir/Config_vp.xml about once a second while m_bIsStartThread
  // is true and turns the whole-stream switch off when its effective time has passed.
  static void XmlFileDetect(std::string dir);

  // The three functions below act on the settings file of the directory that the running
  // monitor, else the last ReadConfigFile, used; before either, on the file above the
  // executable's directory (Revise) or above the library's directory (the other two). Each
  // holds configFileMutex while it reads and rewrites the file; a save replaces the file
  // atomically and changes only the values set.
  // Sets write_whole_stream to "0" in the file and m_iIsWriteWholeStream to 0 when the switch
  // is 1 and the file has the element; otherwise changes nothing.
  static void ReviseWriteStreamOrLogConfig();
  // Writes cycle (-1 when cycle is 0) into cycle_time and m_qualityAnalys_cycleTime, and
  // mediaConfig into MediaConfig; nothing changes when the file lacks qualityAnalys.
  static void UpdateQualityAnalysTime(int cycle, int mediaConfig);
  // Stores the file's cycle_time in m_qualityAnalys_cycleTime when it is above 0, and returns
  // the field, changed or not.
  static int GetCycle_time();

  // ---- Capture file (one per object) ------------------------------------------------------
  CVpConfig();
  // Does nothing: an open file stays open and registered; close it first.
  ~CVpConfig();
  CVpConfig(const CVpConfig&) = default;
  // Copies every member, the handle included; the copy is not registered.
  CVpConfig& operator=(const CVpConfig& other);

  // Opens a new capture file "<m_cWriteStreamOrLogPath>/record/<name>_<local time>.mp4"
  // (kind 2: "pd_<name>_..."), creating the record directory when needed, and registers it.
  // False when the whole-stream switch is off, name holds "/", "\" or "..", kind is not 1 or
  // 2, or the file cannot be created.
  bool GetMp4FileName(std::string name, int kind);
  // Appends length bytes: type 1 is the head, type 2 stream data (the first type-2 block of a
  // file without head is written once, as the head). With checkSize 1 a file already past
  // max_filesize megabytes turns the switch off for everybody (the block is still written).
  // Returns the count written; -1 with no file, the switch off, an unknown type or a failed
  // head; a failed data write returns the count the runtime stored.
  int WriteMp4File(int type, void* data, int length, int checkSize);
  // Closes this object's file and unregisters it; 0 also when none is open. -1 when the close
  // fails (the file then stays open and registered).
  int CloseMp4File();
  // Closes the files of every registered object; entries whose close failed remain.
  static void CloseAllMp4File();
  bool GetIsExistHead();
  void* GetFileHandle();

  char m_szFileName[1024];  // the capture file's full path, NUL-terminated
  bool m_bIsExistHead;      // a head has been written
  void* m_hFile;            // INVALID_HANDLE_VALUE: no file
  // Bytes written since the file was opened; 64 bits so that files beyond 2 GB are counted.
  __int64 m_iFileSize;

  // ---- Settings read from Config_vp.xml (values at load in the comments) -------------------
  static int m_iERCLever;                          // -1
  static int m_iDisplayErrorRate;                  // 20
  static int m_iIsOpenDemuxModel;                  // 1
  static int m_iIsOpenDrawCallbak;                 // 0
  static int m_iIsOpenConfig_displayCardMode;      // 2
  static int m_iDisplayCardMode;                   // 1
  static int m_iPlayctrl_buffer_size;              // -1 (a 32-bit value)
  static int m_iNetwork_perfor_value;              // -2
  static int m_iIsOpenStreamControl;               // -2
  static int m_iIsDistributionOptimize;            // 1
  static int m_iIsWriteWholeStream;                // 0
  static int m_iIsWriteWholeLog;                   // 0
  static int m_iMaxFileSizeWholeStreamOrLog;       // 60 (megabytes)
  static int m_iXmlEffectiveTimeWholeStreamOrLog;  // 1 (minutes)
  static int m_iIsOpenGb35114;                     // 0
  static int m_iIsqualityAnalys;                   // 2
  static int m_qualityAnalys_cycleTime;            // 3 (seconds)
  static int m_iMediaConfig;                       // 0
  static int m_iIsOpenNLD;                         // 0
  static int m_iIsOpenConfig_sendDelaydata;        // 0
  static int m_sendDelaydata_cycleTime;            // 120
  static int m_iIsConvertMP4;                      // -1
  static int m_iIsOpenConfig_RealAdapt;            // -1
  static int m_iIsOpenConfig_PlayBackAdapt;        // -1
  static int m_iDisplayEngine;                     // -1
  static int m_iInstanceType;                      // -1
  static int m_iValue;                             // 0
  static int m_iUdpMinPort;                        // -1
  static int m_iUdpMaxPort;                        // -1
  static int m_iTcpMinPort;                        // -1
  static int m_iTcpMaxPort;                        // -1
  static int m_iReStartDpIsOpen;                   // 1
  static int m_iTarnDecode;                        // -1
  static int m_iReStartDpErrType;                  // 0
  static int m_iStrategyEnable;                    // -1
  static int s_iTimeCorrection;                    // -1
  static int s_iFrameDrag;                         // -1
  // Not in the file; kept for the host's modules.
  static int m_iRemainPer;                     // 40
  static int m_iBuffer_Size;                   // 0
  static int m_iIsOpenConfig_SetBufferConfig;  // 0
  // Where capture files go ("<dir minus two levels>/logs/videoplay"). ReadConfigFile sets it
  // under configFileMutex, and changes it whenever it reads another directory than the last
  // call did (the monitor and a host thread reading different folders), so a thread that may
  // meet such a call reads it while holding configFileMutex; only a host whose one thread does
  // all the reading may read it without the lock. The library reads it only under the lock.
  static std::string m_cWriteStreamOrLogPath;
  // Held by every reader and writer of the settings file and of m_cWriteStreamOrLogPath.
  // Recursive for its owner: a host that holds it may call any CVpConfig function.
  static TILO_Mutex configFileMutex;

  // ---- Monitor state --------------------------------------------------------------------
  static std::thread m_MonitorConfigfileThead;
  static bool m_bIsStartThread;
  static bool m_bIsTimeBegin;

  // ---- Open capture files: handle -> the object that opened it ---------------------------
  static std::map<void*, CVpConfig*> FileHandleMap;
};
