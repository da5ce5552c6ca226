/* The calling library's media side: scenes of capture, encode and publish
 * nodes, cameras, audio input and desktop capture, and device lists. Only
 * declared so far: nothing in this program calls them yet. */
#ifndef NPL_MEDIA_H
#define NPL_MEDIA_H

#include "NPL.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NPLScene NPLScene;
typedef struct NPLNode NPLNode;
typedef struct NPLAVFormat NPLAVFormat;
typedef struct NPLAVPacket NPLAVPacket;

typedef struct NPLNodeProperty {
    const char *name; /* null ends the list */
    int64_t value;
} NPLNodeProperty;

NPLScene *NPLSceneCreate(void);
int NPLSceneAddNode(NPLScene *scene, NPLNode *node);
int NPLSceneAppendNode(NPLScene *scene, NPLNode *after, NPLNode *node);
int NPLSceneConnectNodes(NPLScene *scene, NPLNode *from, NPLNode *to);
int NPLSceneRemoveNode(NPLScene *scene, NPLNode *node);
void NPLSceneDestroy(NPLScene *scene);

NPLNode *NPLNodeCreate(const char *kind, int flags, const NPLNodeProperty *properties);
void NPLNodeRelease(NPLNode *node);
int NPLNodeRaiseEvent(NPLNode *node, int event, void *data);
int NPLNodePause(NPLNode *node);
int NPLNodeUnpause(NPLNode *node);
int NPLNodeSetProperty(NPLNode *node, const char *name, int64_t value);

NPLNode *NPLAVCameraCreate(const char *cameraName, int width, int height, int framesPerSecond);
NPLNode *NPLAVAudioInCreate(const char *deviceName, int sampleRate, int bitsPerSample, int channels);
NPLNode *NPLAVSourceCreate(const char *kind);
int NPLAVSourceSetFormat(NPLNode *source, const NPLAVFormat *format);
int NPLAVSourcePushPacket(NPLNode *source, NPLAVPacket *packet);
void NPLAVPacketRelease(NPLAVPacket *packet);
NPLAVFormat *NPLAVFormatCreate(const char *description);
int NPLAVFormatGetVideoFormatInfo(const NPLAVFormat *format, int *width, int *height, int *framesPerSecond);
void NPLAVFormatDestroy(NPLAVFormat *format);

int NPLAVAudioInEnumerate(void **devices, int *count);
int NPLAVAudioOutEnumerate(void **devices, int *count);
void NPLAVAudioDeviceEnumerateFree(void *devices);
int NPLAVDesktopEnumerate(int applications, void **records, int *count);
void NPLAVDesktopEnumerateFree(void *records);

#ifdef __cplusplus
}
#endif

#endif
