/*
 * Builds the text of a complete settings file by filling one format string with default numbers,
 * and keeps no state between calls. ReadConfigFile asks for the text when the settings file is
 * missing, converts it to UTF-8, writes it and reads it back through the same parser that handles
 * a hand-edited file. A default therefore reaches its field only if the reader's range check
 * accepts it; a refused one leaves the field as it was. The template and the argument list are
 * tied together by position alone.
 */
#include "Config/VpConfigDefaultFile.h"

#include "Base/StringUtil.h"

namespace Base::details {
namespace {

// Each setting: an explanatory comment, then its element line. The blanks inside the tags are
// part of the file's form that hosts and hand edits rely on; keep them as they are.
const char kTemplate[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
    "<config>\r\n"
    "<!-- Global error concealment. ERCLever: -1 use the client's configuration, 0 concealment "
    "off, 1 to 3 concealment on, stronger and costlier as the number grows, 1 recommended; the "
    "client's default is -1. DisplayErrorRate: 0 to 100, the share in percent of a damaged "
    "picture area up to which a damaged frame is still shown while concealment is on; above it "
    "the damaged picture is skipped, which can freeze the picture for seconds. -->\r\n"
    "<decodeERC ERCLever = \"%d\"  DisplayErrorRate=\"%d\" />\r\n"
    "<!-- Framing in the coding layer: -1 client configuration, 0 off, 1 on; default on. -->\r\n"
    "<DemuxModel DemuxModel = \"%d\" />\r\n"
    "<!-- Drawing callback: 0 off, 1 on; default on. Only for normal stream playback; "
    "single-frame stepping and electronic zoom are not affected. -->\r\n"
    "<DrawCallbak DrawCallbak = \"%d\" />\r\n"
    "<!-- Decode-and-render mode DisplayCardMode: 1 software decoding with Direct3D 11 "
    "rendering, 2 software decoding with Direct3D 9 texture rendering, 3 DXVA decoding with "
    "Direct3D 9 texture rendering, 4 D3D11VA decoding with Direct3D 11 rendering. IsOpenConfig "
    "1 makes DisplayCardMode effective, 0 makes it ineffective; 0 is advised so that the "
    "fisheye function can open. -->\r\n"
    "<DisplayCardMode  IsOpenConfig = \"%d\"  DisplayCardMode = \"%d\" />\r\n"
    "<!-- Delay-detection data: 0 off, 1 on. -->\r\n"
    "<SendDelaydata IsOpenConfig = \"%d\" cycletime = \"%d\" />\r\n"
    "<!-- Decoding caches. playctrl_buffer_size: pre-decoding buffer in bytes, -1 use the "
    "client's value, else 50*1024 to 90*1024*1024. network_perfor_value: decoded cache in "
    "frames, -2 use the client's value, else -1, 1, or 6 to 45. Takes effect on replay. -->\r\n"
    "<BufferSize  playctrl_buffer_size = \"%lld\" network_perfor_value = \"%d\" />\r\n"
    "<!-- Flow control: -1 client configuration, 0 off, 1 on; default client configuration; "
    "takes effect on replay. -->\r\n"
    "<Streamcontrol  StreamControl = \"%d\" />\r\n"
    "<!-- Distribution function: 0 off, 1 on. Needed to shorten the time to the first picture; "
    "once on, the stream header type changes. -->\r\n"
    "<DistributionOptimize IsDistributionOptimize = \"%d\" />\r\n"
    "<!-- Trigger link log printing and stream saving -->\r\n"
    "<!-- Stream saving and link-log printing. write_whole_stream: 1 saves the received stream, "
    "0 does not, default 0. write_whole_log: 1 prints the link log, 0 does not, default 0. "
    "max_filesize: largest recording file in megabytes, default 60. effectivetime: how long the "
    "switches stay in force, counted from the first reading of the file, in minutes, default 1. "
    "The playback library keeps at most 500 MB of stream: beyond that it deletes the earlier "
    "file and writes anew, without wrapping round. Takes effect at once. -->\r\n"
    "<WriteWholeStreamOrLog write_whole_stream = \"%d\" write_whole_log = \"%d\" max_filesize = "
    "\"%d\" effectivetime = \"%d\" />\r\n"
    "<!-- GB 35114 switch: 0 off, 1 on. -->\r\n"
    "<gb35114 IsOpen = \"%d\" />\r\n"
    "<!-- Quality-diagnosis reporting. IsOpenConfig 0: all collection off (picture stutter, "
    "playback quality, network quality, hardware) whatever the media side does; 1: the "
    "quality-diagnosis service is served while the stutter-reporting service is not, so network "
    "quality, hardware information and playback quality are collected and picture stutter is "
    "not; 2: adaptive mode, in which the stutter-reporting service, when on, gets all data, and "
    "otherwise collection follows the quality-diagnosis service's default. Mode 2 exists so that "
    "both the video-play side and the media side can switch collection off, and so that data "
    "once reported to the quality-diagnosis service does not stop. MediaConfig: the switch "
    "recorded from the media reports, changed by the parameters of the message callback: 1 "
    "quality-diagnosis service, 2 stutter-reporting service, 0 neither, default 0. cycle_time: "
    "reporting period in seconds. Takes effect after the client restarts. -->\r\n"
    "<qualityAnalys IsOpenConfig = \"%d\" MediaConfig = \"%d\" cycle_time = \"%d\" />\r\n"
    "<!-- Network-detection report switch IsOpen: 0 off, 1 on. -->\r\n"
    "<nld IsOpen = \"%d\" />\r\n"
    "<!-- For emergency recording, playback clipping and timed playback download, whether to "
    "convert to MP4: -1 client configuration (0, no conversion, when the client has none), 1 "
    "convert. Takes effect for clips made after the change. -->\r\n"
    "<ConvertToMP4Format ConvertMP4 = \"%d\" />\r\n"
    "<!-- Preview adaptivity IsOpenConfig: 0 on, 1 off. -->\r\n"
    "<RealAdapt IsOpenConfig = \"%d\" />\r\n"
    "<!-- Rendering engine DisplayEngine: -1 no setting, 3 own renderer, 300 SDL rendering. "
    "-->\r\n"
    "<SetDisplayEngine DisplayEngine =  \"%d\" />\r\n"
    "<!-- Caching mode InstanceType: -1 no setting, 0 fixed cache, 1 fixed duration. Value: for "
    "a fixed cache 5*1024 to 50*1024 kilobytes, for a fixed duration 6 to 30 seconds. -->\r\n"
    "<SetInstanceType InstanceType =  \"%d\" Value =  \"%d\" />\r\n"
    "<!-- UDP and TCP port segments, for streams through the streaming client and straight from "
    "devices: all four -1 use the client's values (UDP 60000 to 60239 and TCP 60240 to 60479 "
    "when the client has none); otherwise all four must be set, within 49152 to 65535, each "
    "minimum below its maximum, or streaming may fail. -->\r\n"
    "<PortRange UdpMinPort = \"%d\" UdpMaxPort = \"%d\" TcpMinPort = \"%d\" TcpMaxPort = "
    "\"%d\" />\r\n"
    "<!-- Switching off the message-blocking check that restarts the decoding process: "
    "ReStartDpIsOpen 0 off, 1 on, default on; takes effect at once. -->\r\n"
    "<ReStartDp ReStartDpIsOpen = \"%d\" />\r\n"
    "</config>\r\n";

}  // namespace

// The template holds 31 conversions and the call passes 31 numbers, paired in order. A new setting
// needs its conversion and its number at the same place in both: a misplaced number shifts those
// behind it into other attributes, and a missing one makes the call read an argument that was not
// passed. The explanatory XML comments belong to the format string too, so a bare percent sign in
// them would be taken for a conversion; they spell the word out.
std::string DefaultConfigFileText() {
  // The buffer size is the one number printed with %lld, so it is held in a long long. Variadic
  // arguments are not converted to the type the format asks for: a plain -1 would be passed as an
  // int and read as a wider value, which is undefined behaviour and could also misplace the
  // arguments after it. The reader later parses the printed -1 as an int, and its range check lets
  // it through beside 51200 to 94371840.
  const long long iPlayctrlBufferSize = -1;
  // Some of these numbers change nothing when read back. InstanceType -1 fails the zero-or-one
  // check and Value 0 lies outside both 5120 to 51200 and 6 to 30, so neither field is touched;
  // DisplayEngine -1 is refused likewise. The four port values of -1 are accepted and stored. The
  // SendDelaydata period of 120 is stored although its switch is 0, since only a zero period needs
  // the switch on. A max_filesize of 60 caps a capture at 60 * 1024 * 1024 = 62914560 bytes, and
  // an effectivetime of 1 gives the monitor 60000 ms.
  return StringUtil::str_fmt(kTemplate, -1, 20,        // decodeERC
                             1,                        // DemuxModel
                             1,                        // DrawCallbak
                             2, 1,                     // DisplayCardMode
                             0, 120,                   // SendDelaydata
                             iPlayctrlBufferSize, -2,  // BufferSize
                             -1,                       // Streamcontrol
                             1,                        // DistributionOptimize
                             0, 0, 60, 1,              // WriteWholeStreamOrLog
                             0,                        // gb35114
                             2, 0, 3,                  // qualityAnalys
                             0,                        // nld
                             -1,                       // ConvertToMP4Format
                             1,                        // RealAdapt
                             -1,                       // SetDisplayEngine
                             -1, 0,                    // SetInstanceType
                             -1, -1, -1, -1,           // PortRange
                             1);                       // ReStartDp
}

}  // namespace Base::details
