#pragma once

// Picture size of an elementary video stream without decoding it: from an H.264 sequence
// parameter set or an MPEG-4 Part 2 video object layer header.

// 0 with a size inside the bounds (each side 120..10000, neither over 10 times the other).
int ProbePictureSize(const unsigned char* data, int len, int* width, int* height);
// Result of the first header reader that succeeds (0 or more), or -1.
int FindPictureSize(const unsigned char* data, int len, int* width, int* height, int* rate);
// From a start code: 1 or -1.
int H264_Analyse(const unsigned char* data, int len, int* width, int* height, int* rate);
// From a start code: 0 or -1.
int MPEG4_Analyse(const unsigned char* data, int len, int* width, int* height, int* rate);
