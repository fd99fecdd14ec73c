/* plovdek: MPEG-2 video and its audio streams to a DVD-Video file set and disc image.
 *
 * The library's first work entry point, Function, builds one title; PlovdekBuild
 * builds a disc of one title or several, and PlovdekBuildFromDescription one
 * that a description file gives. Two registrations
 * through which a host receives the messages meant for the user and the
 * progress of long stages. Nothing crosses this interface as an exception.
 *
 * Every date a build records (those of the disc image: its descriptors and
 * its files' and folders' times) is the time SOURCE_DATE_EPOCH names when
 * the environment sets it (seconds since 1970-01-01 00:00:00 UTC, in UTC),
 * so that builds of the same inputs are byte for byte the same; a value that
 * is not such a time refuses the build with a message naming the variable.
 */
#ifndef PLOVDEK_H
#define PLOVDEK_H

#include <stdint.h>

#if defined(PLOVDEK_BUILDING_LIBRARY)
#define PLOVDEK_API __attribute__((visibility("default")))
#else
#define PLOVDEK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header: the library's, as its project states it. */
#define PLOVDEK_VERSION_MAJOR 0
#define PLOVDEK_VERSION_MINOR 1
#define PLOVDEK_VERSION_PATCH 0
/* A version as one number that rises with every release, each part below 1000. */
#define PLOVDEK_MAKE_VERSION(major, minor, patch) \
  ((major)*UINT32_C(1000000) + (minor)*UINT32_C(1000) + (patch))
#define PLOVDEK_VERSION_NUMBER \
  PLOVDEK_MAKE_VERSION(PLOVDEK_VERSION_MAJOR, PLOVDEK_VERSION_MINOR, PLOVDEK_VERSION_PATCH)

/* The version of the library loaded, as PLOVDEK_MAKE_VERSION makes it. A
 * host built with this header runs with any library of the same major
 * version whose number is at least PLOVDEK_VERSION_NUMBER. */
PLOVDEK_API uint32_t PlovdekVersion(void);

/* Build types. Any other value is refused with message 143. */
#define PLOVDEK_BUILD_FILE_SET 3
#define PLOVDEK_BUILD_FILE_SET_AND_IMAGE 4

/* Message styles handed to the message handler. */
#define PLOVDEK_STYLE_OK 0
#define PLOVDEK_STYLE_STOP 16
#define PLOVDEK_STYLE_QUESTION_YES_NO 36
#define PLOVDEK_STYLE_EXCLAMATION 48

/* Answers a message handler returns. */
#define PLOVDEK_ANSWER_OK 1
#define PLOVDEK_ANSWER_YES 6
#define PLOVDEK_ANSWER_NO 7

/* Message ids a host may see. The style tells what a message is: a refusal
 * or failure PLOVDEK_STYLE_STOP, a warning (the build goes on)
 * PLOVDEK_STYLE_EXCLAMATION, a notice such as the file set or the image
 * built PLOVDEK_STYLE_OK, a question PLOVDEK_STYLE_QUESTION_YES_NO. 0 is a
 * message with a literal text, of any of these.
 * Function hands each id the text it has always had. PlovdekBuild hands the
 * same ids, in the same order and styles, with texts in plain sentences that
 * name the file at fault, the value found and what a DVD needs; the text of
 * 110 names no file: it is the videoPath the host gave. */
#define PLOVDEK_MESSAGE_LITERAL 0
#define PLOVDEK_MESSAGE_VIDEO_NOT_FOUND 110
#define PLOVDEK_MESSAGE_OUTPUT_NOT_ABSOLUTE 116
#define PLOVDEK_MESSAGE_OUTPUT_NOT_ASSIGNED 117
#define PLOVDEK_MESSAGE_NO_DRIVE 119
#define PLOVDEK_MESSAGE_FILE_SET_BUILT 120
#define PLOVDEK_MESSAGE_NO_AUDIO 125 /* a question: go on without audio? */
/* Warnings: the build goes on. */
#define PLOVDEK_MESSAGE_GOP_TOO_LONG 126
#define PLOVDEK_MESSAGE_VERTICAL_SIZE 127
#define PLOVDEK_MESSAGE_FRAME_RATE 128
#define PLOVDEK_MESSAGE_SAMPLE_RATE 129
#define PLOVDEK_MESSAGE_CHROMA 130
#define PLOVDEK_MESSAGE_SYSTEM_HEADER 131
#define PLOVDEK_MESSAGE_BUILD_TYPE 143
/* A chapter time that cannot be kept (past the end of the title, out of
 * order, more than 99 chapters); the text names it and nothing is built. */
#define PLOVDEK_MESSAGE_CHAPTER_TIMES 150
/* A warning: chapter times that start in one VOBU became one chapter. */
#define PLOVDEK_MESSAGE_CHAPTERS_MERGED 151
/* A disc description (PlovdekBuildFromDescription) that cannot be used, one
 * message for each fault: the text is "FILE:LINE: what is wrong", FILE as the
 * caller named it ("FILE: ..." when the fault has no line, such as a file
 * that cannot be read). Nothing is built. */
#define PLOVDEK_MESSAGE_DESCRIPTION 152

/* The most titles a disc holds, and audio streams a title holds. */
#define PLOVDEK_MAX_TITLES 99
#define PLOVDEK_MAX_AUDIO_STREAMS 8
#define PLOVDEK_MAX_SUBTITLE_STREAMS 32

/* Stages that report progress. */
#define PLOVDEK_STAGE_AUDIO 1      /* audio packets into the intermediate file */
#define PLOVDEK_STAGE_MULTIPLEX 2  /* video packets and multiplexing */
#define PLOVDEK_STAGE_NAVIGATION 3 /* finishing the navigation packs */
#define PLOVDEK_STAGE_TITLE_SCAN 4 /* scanning the title VOB */
#define PLOVDEK_STAGE_SPLIT 5      /* splitting the title VOB into parts */
#define PLOVDEK_STAGE_IMAGE 6      /* writing the disc image */
#define PLOVDEK_STAGE_CHECK 7      /* reading a disc back (PlovdekCheck) */

/* Receives one message: id (0 for a literal text), text, caption (may be
 * empty) and style; returns the button pressed (PLOVDEK_ANSWER_*). */
typedef int (*PlovdekMessageHandler)(void* context, int id, const char* text, const char* caption,
                                     unsigned style);
/* Receives the stage and the percentage done. */
typedef void (*PlovdekProgressHandler)(void* context, int stage, int percent);

/* Builds a DVD-Video file set from videoPath and audioPath under outputFolder
 * (an absolute path) and, for build type 4, the disc image imagePath with the
 * label volumeLabel. A null pointer counts as an empty string. hostValue is
 * stored and not used. */
PLOVDEK_API void Function(const char* videoPath, const char* audioPath, const char* outputFolder,
                          const char* imagePath, const char* volumeLabel, int32_t buildType,
                          uint32_t hostValue);

/* Registers the handler for every later call of Function; null restores the
 * default (stderr, and questions on the terminal). */
PLOVDEK_API void PlovdekSetMessageHandler(PlovdekMessageHandler handler, void* context);
/* Registers the progress observer for every later call of Function; null
 * removes it. */
PLOVDEK_API void PlovdekSetProgressHandler(PlovdekProgressHandler handler, void* context);
/* The same registrations under their first names, kept for the hosts that
 * use them: each sets what its prefixed twin sets. */
PLOVDEK_API void SetMessageHandler(PlovdekMessageHandler handler, void* context);
PLOVDEK_API void SetProgressHandler(PlovdekProgressHandler handler, void* context);

/* ---- The build call that says how the build went ------------------------- */

/* Status of PlovdekBuild. */
#define PLOVDEK_STATUS_BUILT 0        /* everything asked for was written */
#define PLOVDEK_STATUS_REFUSED 1      /* an argument or an input was refused; nothing written */
#define PLOVDEK_STATUS_INPUT_ERROR 2  /* an input could not be read or is not what it claims */
#define PLOVDEK_STATUS_OUTPUT_ERROR 3 /* an output could not be written (disk full, ...) */
#define PLOVDEK_STATUS_CANCELLED 4    /* the progress handler asked to stop */
/* Everything asked for was written and is kept, but the check of the disc
 * (checkResult below) found errors or could not read it. */
#define PLOVDEK_STATUS_CHECK_ERRORS 5

/* Receives the stage and the percentage done; returns nonzero to cancel the
 * build, which then removes what it wrote and returns PLOVDEK_STATUS_CANCELLED. */
typedef int (*PlovdekBuildProgressHandler)(void* context, int stage, int percent);

/* Kinds of audio stream in PlovdekTitleInfo. */
#define PLOVDEK_AUDIO_NONE 0 /* built without audio */
#define PLOVDEK_AUDIO_AC3 1
#define PLOVDEK_AUDIO_MPEG 2 /* MPEG-1 or MPEG-2 audio */
#define PLOVDEK_AUDIO_WAV 3  /* linear PCM from a WAV file */
#define PLOVDEK_AUDIO_AIFF 4 /* linear PCM from an AIFF or AIFF-C file */

/* How the pictures are scanned, in PlovdekTitleInfo. */
#define PLOVDEK_SCAN_INTERLACED 0  /* progressive_sequence 0, the first picture a field pair */
#define PLOVDEK_SCAN_PROGRESSIVE 1 /* progressive_sequence 1 */
/* progressive_sequence 0, the first picture coded as a progressive frame
 * (film, or progressive pictures sent as an interlaced sequence). */
#define PLOVDEK_SCAN_PROGRESSIVE_FRAMES 2

/* One audio stream of a title as the build read it. A value that was not
 * found in the input is 0. */
typedef struct PlovdekAudioStreamInfo {
  int32_t kind;           /* PLOVDEK_AUDIO_* */
  uint32_t sampleRate;    /* Hz */
  uint32_t channels;      /* as the stream is written, the LFE channel counted */
  uint32_t bitsPerSample; /* linear PCM as it is written */
  uint32_t bitRate;       /* bit/s of AC-3 and MPEG audio; of PCM, as it is written */
  char language[4];       /* ISO 639 code the title set records, e.g. "en" */
  double seconds;         /* the stream's length, from its size and rate */
} PlovdekAudioStreamInfo;

/* What the build read of its inputs, handed to PlovdekBuildArgs.titleHandler.
 * The library sets size to the sizeof(PlovdekTitleInfo) it was built with: a
 * host reads a field only when it lies within size, so the struct may grow.
 * A value that was not found in the input is 0. */
typedef struct PlovdekTitleInfo {
  uint32_t size;
  /* The video, from its first sequence header and sequence extension. */
  uint32_t width;              /* horizontal_size_value */
  uint32_t height;             /* vertical_size_value */
  uint32_t aspectRatioCode;    /* aspect_ratio_information: 2 is 4:3, 3 is 16:9 */
  uint32_t frameRateCode;      /* frame_rate_code */
  uint32_t frameRateNumerator; /* frames per second as a fraction, e.g. 30000/1001 */
  uint32_t frameRateDenominator;
  int32_t scan;       /* PLOVDEK_SCAN_* */
  uint32_t gopLength; /* pictures from one GOP header to the next */
  uint32_t bitRate;   /* bit/s, as the sequence header states it */
  /* The audio stream (the first of the title's). */
  int32_t audioKind;           /* PLOVDEK_AUDIO_* */
  uint32_t audioSampleRate;    /* Hz */
  uint32_t audioChannels;      /* as the stream is written, the LFE channel counted */
  uint32_t audioBitsPerSample; /* linear PCM as it is written */
  uint32_t audioBitRate;       /* bit/s of AC-3 and MPEG audio; of PCM, as it is written */
  char audioLanguage[4];       /* ISO 639 code the title set records, e.g. "en" */
  double audioSeconds;         /* the stream's length, from its size and rate */
  /* The title among the disc's. */
  uint32_t title;            /* its number, from 1 */
  uint32_t titleCount;       /* the disc's titles */
  uint32_t audioStreamCount; /* the title's audio streams, 0 without audio */
  const char* name;          /* the title's name: as given, else its video file's name */
  /* Every audio stream of the title, in stream order (the first as the
   * audio fields above describe it); those past audioStreamCount are 0. */
  PlovdekAudioStreamInfo audioStreams[PLOVDEK_MAX_AUDIO_STREAMS];
} PlovdekTitleInfo;

/* Receives what the build read of one title's inputs, once for each title in
 * order, once every input is read and before anything is written; info (its
 * name included) lives for the call only. */
typedef void (*PlovdekTitleHandler)(void* context, const PlovdekTitleInfo* info);
struct PlovdekCheckFinding;
struct PlovdekCheckResult;

/* One audio stream of a title (PlovdekTitle). Set size to
 * sizeof(PlovdekAudioStream): the array is read with the stride of its first
 * element's size, and the fields past an element's size count as zero. */
typedef struct PlovdekAudioStream {
  uint32_t size;
  const char* path;     /* AC-3, MPEG audio, WAV or AIFF, told apart by content */
  const char* language; /* ISO 639-1, two lower-case letters; null or empty: "en" */
} PlovdekAudioStream;

/* One subtitle stream of a title (PlovdekTitle), versioned by its size as
 * PlovdekAudioStream is. */
typedef struct PlovdekSubtitleStream {
  uint32_t size;
  const char* path;     /* .srt, .ass, .ssa, .vtt, or a VobSub's .idx or .sub */
  const char* language; /* ISO 639-1, two lower-case letters; null or empty: "en" */
  int32_t forced;       /* non-zero: shown whatever the player's subtitle setting */
} PlovdekSubtitleStream;

/* One title of a disc (PlovdekBuildArgs.titles), versioned by its size as
 * PlovdekAudioStream is. */
typedef struct PlovdekTitle {
  uint32_t size;
  const char* name; /* null or empty: the video file's name */
  const char* videoPath;
  /* The title's audio streams, at most PLOVDEK_MAX_AUDIO_STREAMS; null or a
   * count of 0: none (the build asks whether to go on without audio). */
  const PlovdekAudioStream* audio;
  uint32_t audioCount;
  /* The title's chapters, as chapterTimes, chapterCount and chapterInterval
   * of PlovdekBuildArgs give them for a disc of one title. */
  const double* chapterTimes;
  uint32_t chapterCount;
  double chapterInterval;
  /* The title's subtitle streams, at most PLOVDEK_MAX_SUBTITLE_STREAMS, in
   * the order the player numbers them; null or a count of 0: none. */
  const PlovdekSubtitleStream* subtitles;
  uint32_t subtitleCount;
} PlovdekTitle;

/* What follows the last title (PlovdekBuildArgs.endAction). */
#define PLOVDEK_END_LOOP 0 /* title 1 plays again */
#define PLOVDEK_END_STOP 1 /* the player stops */
#define PLOVDEK_END_MENU 2 /* the title menu; refused while the disc has no menus */

/* The arguments of PlovdekBuild. Set size to sizeof(PlovdekBuildArgs); fields
 * past the size a caller was built with count as zero, so the struct may grow. */
typedef struct PlovdekBuildArgs {
  uint32_t size;
  const char* videoPath;
  const char* audioPath; /* null or empty: no audio */
  const char* outputFolder;
  const char* imagePath;
  const char* volumeLabel;
  int32_t buildType; /* PLOVDEK_BUILD_* */
  uint32_t hostValue;
  /* Chapter start times in seconds, ascending; a first chapter at 0 is
   * implied. Null or a count of 0: one chapter. */
  const double* chapterTimes;
  uint32_t chapterCount;
  /* Handlers for this build only; null: the registered ones (which cannot
   * cancel). */
  PlovdekMessageHandler messageHandler;
  void* messageContext;
  PlovdekBuildProgressHandler progressHandler;
  void* progressContext;
  /* Seconds; above 0, a chapter also starts at every multiple of it up to
   * the end of the title. */
  double chapterInterval;
  /* Receives what the build read of its inputs; null for none. */
  PlovdekTitleHandler titleHandler;
  void* titleContext;
  /* PLOVDEK_BUILD_FLAG_* values, or 0. */
  uint32_t flags;
  /* Not null: the built disc is read back as PlovdekCheck reads it (the image
   * when one is made, else the folder), with the same findings, but the
   * title is checked as it is written instead of being read again. Its
   * counts go here (set its size); when it finds errors the build returns
   * PLOVDEK_STATUS_CHECK_ERRORS and tells the message handler, with the first
   * findings, in a stop message. */
  struct PlovdekCheckResult* checkResult;
  /* Receives each finding of that check, as PlovdekCheckArgs' callback; null:
   * none. */
  void (*checkCallback)(void* context, const struct PlovdekCheckFinding* finding);
  void* checkContext;
  /* A disc of several titles: titleCount titles, at most PLOVDEK_MAX_TITLES,
   * played in this order. With titles, videoPath, audioPath, chapterTimes
   * and chapterInterval (the one title of the first form) must be unset;
   * giving both is refused. Null or a count of 0: the one title of
   * videoPath. */
  const PlovdekTitle* titles;
  uint32_t titleCount;
  /* PLOVDEK_END_*: what follows the last title; any other value is refused. */
  int32_t endAction;
} PlovdekBuildArgs;

/* Flags of PlovdekBuildArgs.
 * FORCE: writes a disc image larger than a dual-layer DVD holds (DVD-9,
 * 8,543,666,176 bytes), with a warning; without it such an image is refused
 * with PLOVDEK_STATUS_OUTPUT_ERROR before any of it is written, and the file
 * set is kept. A file set larger than a single-layer DVD holds (DVD-5,
 * 4,700,372,992 bytes) draws a warning either way. */
#define PLOVDEK_BUILD_FLAG_FORCE 0x1u

/* Builds as Function does, and also writes the title set's time map and the
 * chapters asked for, and checks the disc when asked; returns a
 * PLOVDEK_STATUS_* value. */
PLOVDEK_API int PlovdekBuild(const PlovdekBuildArgs* args);

/* Builds the disc the description file descriptionPath gives, as PlovdekBuild
 * builds a disc of titles, with the other fields of args: outputFolder,
 * imagePath, buildType, the handlers, flags and the check. The description
 * is TOML, its paths relative to its own folder:
 *
 *   label = "HOLIDAY"         # volume label; without it, args->volumeLabel
 *   end = "stop"              # loop (the default), stop or menu
 *   [[title]]                 # one table for each title, in playing order
 *   name = "Day one"          # default: the video file's name
 *   video = "day1.m2v"
 *   chapters = "0,5:00,12:30" # and/or chapter_every = "5m"
 *   audio = [ { file = "day1.ac3", language = "en" },
 *             { file = "day1-de.mp2", language = "de" } ]
 *
 * A description that cannot be read or used (a syntax error, an unknown key,
 * a value of the wrong type, a language that is no ISO 639-1 code, a file
 * that is not there, more titles or streams than a disc holds) is refused
 * with PLOVDEK_STATUS_REFUSED, each fault told to the message handler as
 * PLOVDEK_MESSAGE_DESCRIPTION, and nothing is written. So are args that
 * give titles of their own (videoPath, audioPath, the chapters or titles). */
PLOVDEK_API int PlovdekBuildFromDescription(const char* descriptionPath,
                                            const PlovdekBuildArgs* args);

/* --- Reading a disc back -----------------------------------------------------
 * PlovdekCheck reads a DVD-Video folder (one holding VIDEO_TS, or VIDEO_TS
 * itself) or a disc image and reports every rule it breaks, each finding
 * naming the file, the place, the field by its DVD name, what was found and
 * what was expected. */

#define PLOVDEK_CHECK_INFO 0    /* a fact: buffer figures, rates */
#define PLOVDEK_CHECK_WARNING 1 /* a deviation players tolerate */
#define PLOVDEK_CHECK_ERROR 2   /* a rule broken */

#define PLOVDEK_CHECK_PLACE_NONE 0
#define PLOVDEK_CHECK_PLACE_BYTE 1   /* offset is a byte offset in the file */
#define PLOVDEK_CHECK_PLACE_SECTOR 2 /* offset is a sector (2048 bytes) of the file */

/* Every text is UTF-8 and lives for the call of the callback only. */
typedef struct PlovdekCheckFinding {
  int32_t severity; /* PLOVDEK_CHECK_INFO, _WARNING or _ERROR */
  const char* file; /* as the disc names it, e.g. "VTS_01_1.VOB" */
  int32_t place;    /* PLOVDEK_CHECK_PLACE_* */
  uint64_t offset;
  const char* field;    /* e.g. "VOBU_EA" */
  const char* found;    /* may be empty */
  const char* expected; /* may be empty */
  const char* text;     /* the whole finding as a sentence */
} PlovdekCheckFinding;

typedef void (*PlovdekCheckCallback)(void* context, const PlovdekCheckFinding* finding);

typedef struct PlovdekCheckArgs {
  uint32_t size;                 /* sizeof(PlovdekCheckArgs) */
  const char* path;              /* folder or image */
  uint32_t flags;                /* 0; no flag is defined yet */
  PlovdekCheckCallback callback; /* each finding; null: the registered message handler */
  void* callbackContext;
  const char* plotPath; /* an SVG of rates and buffers over each title set's title; null: none */
} PlovdekCheckArgs;

/* The counts hold every finding. Past 20 findings of one field in one file,
 * the rest of that field are counted without being handed on; a finding
 * whose found is "N more" then stands for them, and is not counted itself.
 * Fields past the size a caller was built with are left as they are. */
typedef struct PlovdekCheckResult {
  uint32_t size; /* sizeof(PlovdekCheckResult), set by the caller */
  int32_t errors;
  int32_t warnings;
  int32_t infos;
  int32_t readable;  /* 1 when the disc could be read, 0 when not */
  int32_t unprinted; /* findings counted above but not handed on one by one */
} PlovdekCheckResult;

/* Returns 0 when the disc breaks no rule, 1 when it has errors or cannot be
 * read (a plot that cannot be written is an error too), 2 when the
 * arguments are unusable (null, or a size too small, or a plotPath that is
 * one of the files the check reads, by any name: reported as an error
 * finding of field "plot", and nothing is read).
 * Progress goes to the registered progress handler as PLOVDEK_STAGE_CHECK;
 * without a callback, each finding goes to the registered message handler
 * (id 0; style PLOVDEK_STYLE_STOP for errors, PLOVDEK_STYLE_EXCLAMATION for
 * warnings, PLOVDEK_STYLE_OK for facts). */
PLOVDEK_API int PlovdekCheck(const PlovdekCheckArgs* args, PlovdekCheckResult* result);

#ifdef __cplusplus
}
#endif

#endif /* PLOVDEK_H */
