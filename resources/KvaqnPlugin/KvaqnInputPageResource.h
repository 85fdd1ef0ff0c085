// Resource ids of the KVAQN Input page: its dialog and controls.
#pragma once

// KvaqnResource.h defines this macro too. Repeating a macro is legal only with an identical value,
// so change both together.
#define IDD_KVAQN_INPUT             202

#define IDC_INPUT_CLOCK_GROUP       617
#define IDC_INPUT_SOURCE_LABEL      624
#define IDC_INPUT_TRANSITION_LABEL  626
#define IDC_INPUT_VIDEO_LABEL       632
#define IDC_INPUT_REFERENCE_LABEL   634
#define IDC_INPUT_FREQUENCY_LABEL   635
#define IDC_INPUT_SOURCE            636
#define IDC_INPUT_TRANSITION        638
// 639 is also IDC_GENERAL_TYPE_GROUP. A control id is looked up within one dialog, so the two do
// not clash while they stay on separate pages.
#define IDC_INPUT_FILTER            639
#define IDC_INPUT_FILTER_LABEL      640
#define IDC_INPUT_REFERENCE_UNIT    641
#define IDC_INPUT_OFFSET_UNIT       642
#define IDC_INPUT_LUT_GROUP         643
#define IDC_INPUT_VIDEO             644
#define IDC_INPUT_LUT               645
#define IDC_INPUT_LUT_OUTPUT_LABEL  646
#define IDC_INPUT_LUT_INPUT_LABEL   647
#define IDC_INPUT_LUT_GRAPH         648
#define IDC_INPUT_FREQUENCY_UNIT    649
#define IDC_INPUT_FREQUENCY         650
#define IDC_INPUT_REFERENCE_SLIDER  651
#define IDC_INPUT_OFFSET_SLIDER     652
#define IDC_INPUT_GAIN              653
#define IDC_INPUT_AD_GROUP          654
#define IDC_INPUT_GAIN_LABEL        655
#define IDC_INPUT_REFERENCE         656
#define IDC_INPUT_OFFSET            657
#define IDC_INPUT_OFFSET_LABEL      658
#define IDC_INPUT_GROUP             659
#define IDC_INPUT_LUT_IDENTITY      660
#define IDC_INPUT_LUT_INVERSE       661
#define IDC_INPUT_LUT_LABEL         662
// The next number, 664, is already IDC_FRAME_TOP_LABEL on the Spatial page, so counting on from
// here would end the separation between these two pages' ids.
#define IDC_INPUT_LUT_ORIGIN        663
