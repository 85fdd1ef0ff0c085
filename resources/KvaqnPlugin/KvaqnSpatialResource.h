// Controls of the KVAQN Spatial page (dialog IDD_KVAQN_SPATIAL).
#pragma once

// Active Video Area
#define IDC_ACTIVE_VIDEO_GROUP      608
// Label and value ids have no fixed distance: here 602 goes with 600, further down 603 goes with
// 609. Pair them by name, not by arithmetic. 602 is also IDC_GENERAL_STREAMING, which works
// because that control sits in another dialog.
#define IDC_TOTAL_PIXELS_LABEL      602
#define IDC_TOTAL_PIXELS            600
#define IDC_FIRST_PIXEL_LABEL       603
#define IDC_FIRST_PIXEL             609
#define IDC_PIXEL_COUNT_LABEL       606
#define IDC_PIXEL_COUNT             610
#define IDC_TOTAL_LINES_LABEL       601
#define IDC_TOTAL_LINES             613
#define IDC_FIRST_LINE_LABEL        604
#define IDC_FIRST_LINE              611
#define IDC_LINE_COUNT_LABEL        605
#define IDC_LINE_COUNT              612
#define IDC_CLAMP_START_LABEL       614
#define IDC_CLAMP_START             616
#define IDC_CLAMP_END_LABEL         620
#define IDC_CLAMP_END               618
#define IDC_BACK_PORCH_LABEL        615
#define IDC_BACK_PORCH              619

// Frame Settings
#define IDC_FRAME_GROUP             665
// 607 lies among the Active Video Area numbers, while the rest of the frame group fills 664 to 677
// without a gap. A test by id range would miss this label.
#define IDC_FRAME_LEFT_LABEL        607
#define IDC_FRAME_LEFT              671
#define IDC_FRAME_TOP_LABEL         664
#define IDC_FRAME_TOP               670
#define IDC_FRAME_WIDTH_LABEL       667
#define IDC_FRAME_WIDTH             669
#define IDC_FRAME_HEIGHT_LABEL      666
#define IDC_FRAME_HEIGHT            668
#define IDC_FRAME_HSCALE_LABEL      675
#define IDC_FRAME_HSCALE            672
#define IDC_FRAME_VSCALE_LABEL      674
#define IDC_FRAME_VSCALE            673
#define IDC_FRAME_TYPE_LABEL        677
#define IDC_FRAME_TYPE              676
