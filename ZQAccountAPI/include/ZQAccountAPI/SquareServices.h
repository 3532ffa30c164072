#pragma once
// The square services (public and shared devices, comments, short videos, photo sets) and
// the device genuineness lookup. Each is one signed request "/webservice/<id>/<fields>&
// <ms>&<signature>" to the square host and one blocking exchange (8000 ms); the reply is
// Base64 of a JSON object whose "code" decides: 10001 gives 0, otherwise
// -(code rem 100) - base (v927/v928: 20001 has a code of its own). A member with a reply
// text stores the whole decoded reply or one member's value (left alone when missing).
// Path fields and form values go percent-encoded; a text the caller already encoded stays
// as it is.
#include "base/SZString.h"

namespace ZQAccountAPI {

// Result of a decoded square reply for a base (special: the result for code 20001, or 0).
int SquareResult(const char* decoded, int base, int special20001);

int GetPublicDevList(const char* host, int port, const char* user, const char* password, SZString& reply);
int GetShareDevList(const char* host, int port, const char* user, const char* password, SZString& reply);
int SetDevPublic(const char* host, int port, const char* user, const char* password, const char* devId,
                 const char* dataText, SZString& reply);
int ShareDevVideo(const char* host, int port, const char* user, const char* password, const char* devId,
                  const char* dataText, SZString& reply);
int CancelDevPublic(const char* host, int port, const char* user, const char* password, const char* devId,
                    SZString& reply);
int CancelShareDevVideo(const char* host, int port, const char* user, const char* password, const char* devId,
                        SZString& reply);
int AS_DevRegister(const char* host, int port, const char* user, const char* password, const char* devId,
                   SZString& reply);
int AS_SendComment(const char* host, int port, const char* user, const char* password, const char* dataText,
                   const char* text, SZString& reply);
int AS_GetCommentList(const char* host, int port, const char* text, int number, SZString& reply);
int AS_GetDevInfo(const char* host, int port, const char* devId, SZString& reply);
int AS_GetShortVideoList(const char* host, int port, const char* user, const char* password, SZString& reply);
int AS_EditShortVideoInfo(const char* host, int port, const char* user, const char* password, const char* videoId,
                          const char* title, const char* description, const char* style, int receiver, int tag,
                          SZString& reply);
int AS_DeleteShortVideo(const char* host, int port, const char* user, const char* password, const char* text,
                        SZString& reply);
int AS_SelectDevAuthCode(const char* host, int port, const char* user, const char* password, const char* devId);
int AS_GetUserPhotosList(const char* host, int port, const char* user, const char* password, int number,
                         SZString& reply);
int AS_CreateUserPhotos(const char* host, int port, const char* user, const char* password, const char* name,
                        const char* location, const char* description, const char* style, int receiver, int tag,
                        SZString& reply);
// coverFlag 1 asks for the photo to become the set's cover.
int AS_UpLoadPhoto(const char* host, int port, const char* user, const char* password, const char* photoSetId,
                   const char* title, const char* description, const char* location, const char* path,
                   int coverFlag, int receiver, int tag, SZString& reply);
int AS_EditPhotoInfo(const char* host, int port, const char* user, const char* password, const char* photoId,
                     const char* categoryId, const char* title, const char* description, const char* location,
                     int receiver, int tag, SZString& reply);
int AS_GetPhotoList(const char* host, int port, const char* user, const char* password, const char* text,
                    int number, SZString& reply);
int AS_DeletePhoto(const char* host, int port, const char* user, const char* password, const char* text,
                   SZString& reply);
int AS_DeletePhotos(const char* host, int port, const char* user, const char* password, const char* text,
                    SZString& reply);
int AS_EditUserPhotos(const char* host, int port, const char* user, const char* password, const char* photoSetId,
                      const char* name, const char* location, const char* description, const char* style,
                      int receiver, int tag);

// Genuineness lookup of a device code on the lookup server (address table entry
// "GENUINE_CHECK", default host from the setting "Host.Genuine", port 8080): the exchange's
// error, 0 with the whole body for HTTP status 200, -1 for any other status.
int AS_CheckDeviceReal(const char* code, SZString& reply);

}  // namespace ZQAccountAPI
