/* The calling library's media side: scenes of nodes that capture, convert
 * and publish video and sound, the hub publishing and receiving of media,
 * formats and media packets, and device lists.
 *
 * A scene owns the nodes added to it; a node's creator holds its own
 * reference and gives it up with NPLNodeRelease. Sources (cameras, audio
 * inputs, screen capture behind a puller, plain sources) push packets down
 * the links of the scene; NPLSceneAppendNode links a node after the node
 * added or appended before it. Results: 0 is success. */
#ifndef NPL_MEDIA_H
#define NPL_MEDIA_H

#include "NPL.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NPLScene NPLScene;
typedef struct NPLNode NPLNode;
typedef struct NPLAVFormat NPLAVFormat;
typedef struct NPLAVPacket NPLAVPacket;

/* Named values of node parameters and formats; a null or empty name ends
 * the list. Texts and formats are passed as pointers in the value. */
typedef struct NPLParam {
    const char *name;
    int64_t value;
} NPLParam;

/* Format types and the events a monitor callback receives. */
enum { NPL_FORMAT_VIDEO = 1, NPL_FORMAT_AUDIO = 2 };
enum { NPL_MONITOR_FRAME = 0, NPL_MONITOR_FORMAT = 3 };
/* Node events: start and stop a source. */
enum { NPL_NODE_START = 0, NPL_NODE_STOP = 1 };

/* ---- scenes and nodes ---- */

NPLScene *NPLSceneCreate(int flags);
int NPLSceneAddNode(NPLScene *scene, NPLNode *node);
int NPLSceneAppendNode(NPLScene *scene, NPLNode *node, int flags);
/* Links `from` so that its packets reach `sink`. */
int NPLSceneConnectNodes(NPLScene *scene, NPLNode *sink, NPLNode *from);
int NPLSceneRemoveNode(NPLScene *scene, NPLNode *node);
void NPLSceneDestroy(NPLScene *scene);

/* Kinds: "Crop" (width, height), "VideoConverter" (outputFormat),
 * "VideoResizer" (outputFormat, maxWidth, maxHeight), "PacketMonitor"
 * (callback, userData), "ScreenCapture" (screenID or windowID,
 * excludedWindows: an array of window ids ended by INT64_MAX), "Puller"
 * (period in ms). Null for an unknown kind or missing parameter. */
NPLNode *NPLNodeCreate(const char *kind, int flags, const NPLParam *params);
void NPLNodeRelease(NPLNode *node);
int NPLNodeRaiseEvent(NPLNode *node, int event, int64_t value);
int NPLNodePause(NPLNode *node);
int NPLNodeUnpause(NPLNode *node);
/* "mute" (1-byte boolean): a muted source sends nothing. */
int NPLNodeSetProperty(NPLNode *node, const char *name, const void *value, int length);

typedef void (*NPLMonitorCallback)(void *userData, int event, NPLAVPacket *packet, const NPLAVFormat *format);

/* A camera by its NPL name ("v4l2:/dev/video0", or "test:<pattern>" for a
 * generated picture); null or empty takes the first camera. Null when no
 * such camera can be opened. */
NPLNode *NPLAVCameraCreate(const char *cameraName, const char *subtype, int width, int height, int framesPerSecond);
/* A sound input by its device name (null or empty: the default), giving
 * 16-bit packets of bufferSize frames. */
NPLNode *NPLAVAudioInCreate(const char *deviceName, int sampleRate, int channels, int bufferSize);
NPLNode *NPLAVSourceCreate(void);
int NPLAVSourceSetFormat(NPLNode *source, const NPLAVFormat *format);
/* Sends the packet on; the caller keeps its reference. */
int NPLAVSourcePushPacket(NPLNode *source, NPLAVPacket *packet);

/* Format parameters: "type" (1 video, 2 audio), "subtype" (text:
 * "YUV420P", "BGRA", "PCM"), "width", "height", "sampleRate",
 * "channels". */
NPLAVFormat *NPLAVFormatCreate(const NPLParam *params);
typedef struct NPLAVVideoFormatInfo {
    int width;
    int height;
} NPLAVVideoFormatInfo;
int NPLAVFormatGetVideoFormatInfo(const NPLAVFormat *format, NPLAVVideoFormatInfo *info);
void NPLAVFormatDestroy(NPLAVFormat *format);

/* Packets: an I420 picture (three planes), BGRA pixels (one plane) or
 * 16-bit sound. */
NPLAVPacket *NPLAVPacketCreateVideo(const char *subtype, int width, int height);
NPLAVPacket *NPLAVPacketCreateAudio(int sampleRate, int channels, const int16_t *samples, int frames);
int NPLAVPacketGetVideoPlanes(const NPLAVPacket *packet, uint8_t *planes[3], int strides[3], int *width, int *height);
int NPLAVPacketGetAudio(const NPLAVPacket *packet, const int16_t **samples, int *frames, int *sampleRate, int *channels);
NPLAVPacket *NPLAVPacketRetain(NPLAVPacket *packet);
void NPLAVPacketRelease(NPLAVPacket *packet);

/* ---- media through the hub ---- */

/* How published media leaves: one call per encoded packet, on the media
 * channel with the packet id (1 video, 2 sound); the bytes are valid only
 * during the call. */
enum { NPL_MEDIA_CHANNEL = 1, NPL_MEDIA_VIDEO = 1, NPL_MEDIA_AUDIO = 2 };
typedef void (*NPLHubSendCallback)(void *user, uint16_t channel, uint16_t packetId, const uint8_t *data, uint32_t size);

/* Publishing: the returned node encodes what reaches it (VP8 pictures, Opus
 * sound) and sends it; link the scene's output to it with
 * NPLSceneConnectNodes. The caller releases it. */
NPLNode *NPLHubVideoPublish(NPLScene *scene, NPLHubSendCallback send, void *user);
NPLNode *NPLHubAudioPublish(NPLScene *scene, NPLHubSendCallback send, void *user);

/* Receiving: decodes the media packets of one sender; pictures reach the
 * callback as I420 packets on a media thread, sound plays on the named
 * output device (null or empty: the default). */
typedef struct NPLHubReceiver NPLHubReceiver;
typedef void (*NPLVideoFrameCallback)(void *user, NPLAVPacket *frame);
NPLHubReceiver *NPLHubReceiverCreate(const char *speakerDevice, NPLVideoFrameCallback onFrame, void *user);
int NPLHubReceiverDeliver(NPLHubReceiver *receiver, uint16_t packetId, const uint8_t *data, uint32_t size);
/* The sound goes on on another output (null or empty: the default, "none":
 * thrown away); the pictures are not disturbed. */
int NPLHubReceiverSetSpeaker(NPLHubReceiver *receiver, const char *speakerDevice);
/* Waits for the media threads: no callback runs afterwards. */
void NPLHubReceiverDestroy(NPLHubReceiver *receiver);

/* ---- devices ---- */

/* Records of 1024 bytes: the name as UTF-8 at byte 0, the description at
 * byte 512. */
enum { NPL_DEVICE_RECORD_SIZE = 1024, NPL_DEVICE_DESCRIPTION_OFFSET = 512 };
int NPLAVCameraEnumerate(void **records, int *count);
int NPLAVAudioInEnumerate(void **records, int *count);
int NPLAVAudioOutEnumerate(void **records, int *count);
void NPLAVAudioDeviceEnumerateFree(void *records);

/* Snapshots of the X screens (applications 0; the identifier is the screen
 * number) or of the top-level windows shown on them (applications 1; the
 * identifier is the window's XID): records of 536 bytes, the identifier
 * (64 bits) at byte 0, the address of the pixels at byte 8 (rows of 32-bit
 * 0xffRRGGBB, width x 4 bytes each), width and height (32 bits each) at
 * bytes 16 and 20, the window title as UTF-8 at byte 24. 0 on success; the
 * records and their pixels are freed with NPLAVDesktopEnumerateFree. */
enum { NPL_DESKTOP_RECORD_SIZE = 536, NPL_DESKTOP_NAME_OFFSET = 24, NPL_DESKTOP_NAME_SIZE = 512 };
int NPLAVDesktopEnumerate(void **records, int *count, int applications);
void NPLAVDesktopEnumerateFree(void **records, int *count);

/* Live media objects of the process (nodes, scenes, packets, receivers),
 * so tests can show that a call leaves none behind. */
int64_t NPLMediaLiveObjects(void);

#ifdef __cplusplus
}
#endif

#endif
