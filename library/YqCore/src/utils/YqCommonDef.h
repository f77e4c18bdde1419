#pragma once

#include "YqCoreExport.h"

#include <string>
#include <vector>

// The enumerations and small records shared across the core library and the
// user-interface program. A copyable record itself, so that it can travel as
// a queued Qt signal argument.
struct YQCORE_API YqCommonDef {
    // The kind of JSON value a caller expects (see YqUtils::CheckJsonIsValid);
    // any value other than 1, 2 and 3 stands for an object or an array.
    enum BASIC_DATA_TYPE {
        BASIC_DATA_TYPE_OBJECT = 0,
        BASIC_DATA_TYPE_BOOL = 1,
        BASIC_DATA_TYPE_STRING = 2,
        BASIC_DATA_TYPE_NUMBER = 3
    };

    // The engine scenes of a room.
    enum _SCENES_TYPE {
        SHARED_SCENE = 0,
        CUSTOM_SCENE = 1,
        VIDEO_MAIN_STREAM_SCENE = 2,
        VIDEO_SUB_STREAM_SCENE = 3,
        SCENES_TYPE_COUNT = 4
    };

    // Index into the language list; LANGUAGE_UNKNOWN when the configured
    // language is not in the list.
    enum _LANGUAGE_TYPE { LANGUAGE_ZH_CN = 0, LANGUAGE_EN_US = 1, LANGUAGE_UNKNOWN = 2 };

    // The kind of user a connect-mic operation concerns.
    enum USER_ROLE_TPYE { USER_ROLE_TEACHER = 1, USER_ROLE_STUDENT = 2 };

    // When a business task runs: always, or only while the room is entered.
    // Fixed at 32 bits: other values reach the queues and are dropped there.
    enum TaskExecType : int { TASK_EXEC_ALWAYS = 0, TASK_EXEC_ROOM_ENTERED = 1 };

    // A shared file, courseware or board (Qt meta type
    // "YqCommonDef::SharedFileInfo"). The view-side fields are only carried.
    struct tagSharedFileInfo {
        int nMaterialType = 15; // 1 courseware, 4 board, 5 video, 6 audio, 7 image
        bool bFlag = false;
        int page_count = 0;
        int active_page = 1; // 1-based
        std::string file_name;
        std::string file_id;
        std::string fileUrl; // local path
        std::string result_url;
        std::string resolution;
        std::string strViewText1;
        std::string strViewText2;
        std::string strViewText3;
        int nViewValue1 = -1;
        int nViewValue2 = -1;
        std::string strViewText4;
        std::string strViewText5;
        std::string strViewText6;
        std::string strViewText7;
        std::vector<std::string> vecViewList;
    };
    typedef tagSharedFileInfo SharedFileInfo;

    // The engine plug-ins whose loading the engine context checks.
    enum _PLUGINS_TYPE {
        PLUGINS_CAMERA = 0,
        PLUGINS_IMAGE = 1,
        PLUGINS_MEDIA = 2,
        PLUGINS_SCREEN_CAPTURE = 3,
        PLUGINS_WINDOW_CAPTURE = 4,
        PLUGINS_TEXT = 5,
        PLUGINS_AUDIO_INPUT = 6,
        PLUGINS_AUDIO_OUTPUT = 7,
        PLUGINS_BOARD_COURSE = 8,
        PLUGINS_YQPEN = 9,
        PLUGINS_YQRTC_STREAM = 10,
        PLUGINS_TESSEL = 11,
        PLUGINS_TYPE_COUNT = 12
    };

    // The layout of the shared scene while material is shared; without
    // material the cameras fill the canvas in a grid whatever the mode.
    // Modes 0 and 5 (and 1, 8 if they reach a layout pass) place nothing.
    enum _LAYOUT_MODE {
        GRID_VIEW = 1,
        TOP_STRIP_VIEW = 2,
        LEFT_STRIP_VIEW = 3,
        RIGHT_STRIP_VIEW = 4,
        PIP_VIEW = 6,
        PORTRAIT_STACK_VIEW = 7,
        UNSET_VIEW = 8
    };

    // Canvas records of the layout: an item's top-left corner, its bounds
    // size, and the pixels cropped from each side of its source (the
    // engine's obs_sceneitem_crop order).
    struct _Yq_POS {
        int x = 0;
        int y = 0;
    };
    struct _Yq_SIZE {
        int width = 0;
        int height = 0;
    };
    struct _Yq_RECT {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };

    // The kind of material shared in the room; 15 none.
    enum _MATERIAL_SOURCE_TYPE {
        MATERIAL_UNKNOWN = 0,
        MATERIAL_COURSEWARE = 1,
        MATERIAL_BOARD = 4,
        MATERIAL_VIDEO = 5,
        MATERIAL_AUDIO = 6,
        MATERIAL_IMAGE = 7,
        MATERIAL_CAPTURE = 13,
        MATERIAL_NONE = 15
    };

    // What is shared in the room now: sharedState 0 nothing, 1 this client
    // shares its own material, 2 another teacher's material is shown.
    struct _ROOM_SHARED_CACHE {
        bool bVideoMainStreamPush = false;
        bool bVideoSubStreamPush = false;
        int sharedState = 0;
        int sharedType = MATERIAL_NONE;
        std::string strSharedUserId;
    };

    // The keys under which the preview views are attached; 10: not attached.
    enum _PREVIEW_OBJECT {
        PREVIEW_MAIN = 0,
        PREVIEW_COURSE_PANNEL = 1,
        PREVIEW_COURSE_TURN = 2,
        PREVIEW_BOARD_PANNEL = 3,
        PREVIEW_BOARD_COURSE_USER = 4,
        PREVIEW_STOP_SHARED_PANNEL = 5,
        PREVIEW_LAYOUT = 6,
        PREVIEW_PEN_TOOL = 7,
        PREVIEW_RESERVED = 8,
        PREVIEW_DESKTOP_AUDIO = 9,
        PREVIEW_NONE = 10
    };

    // Which operations of the preview a display-enable notice concerns.
    enum _DISPLAY_ENABLE_TYPE { DISPLAY_ENABLE_BOARD_COURSE = 0, DISPLAY_ENABLE_CAMERA_PIP = 1 };

    // ---- Preview records: capture choice, pen, file disk, material classes ----
    // The screen or window chosen for a capture share; the constructed value
    // is the reset value.
    struct tagCaptureInfo {
        bool bFlag = false;           // cleared when the window-capture method switches
        int fileType = MATERIAL_NONE; // 13 for a capture share
        int nValue = 0;               // view-side
        int nScreenId = -1;
        int nWindowId = -1;
        std::string strOwnerName;
        std::string strWindowName;
        std::string strWindowId;
        unsigned long long uHandle = 0; // view-side
    };

    // The pen tool's settings; only the user-interface program reads them
    // (Qt meta type "YqCommonDef::PenOption").
    struct _PenOption {
        int nColor = 0;
        int nWidth = 0;
        int nAlpha = 255;
        bool bEraser = false;
    };
    typedef _PenOption PenOption;

    // Which file list the user-interface program opens.
    enum _FileDiskType { FILE_DISK_ALL = 0, FILE_DISK_COURSEWARE = 1, FILE_DISK_MEDIA = 2, FILE_DISK_IMAGE = 3 };

    // The class a shared scene item carries as its private setting
    // "MixStreamItemType": 1 board or courseware, 2 picture carried as a
    // video stream, 3 anything else (0 for kind 0).
    static int GetMixStreamItemType(int materialType);
    // The mix scene value that sharing local material of this kind sends
    // (YqBackendModel::_MixStreamSceneType); 9 when the kind sends none.
    static int GetMixStreamSceneValue(int materialType);

    // Engine scene names by _SCENES_TYPE.
    static const char *const kScenesNameList[SCENES_TYPE_COUNT];

    // The scene name of a type, "" outside the table.
    static const char *GetSceneName(_SCENES_TYPE type);

    // Sharing: whether a name is one of the engine's fixed source or scene
    // names, which a user id must never take over as a source or filter name.
    static bool IsReservedSourceName(const std::string &name);
};
