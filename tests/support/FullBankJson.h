/*
 * Supplies one complete bank object as JSON text, mixing integers, booleans and a string.
 */
#pragma once

// Every member a custom-media bank write needs, as a request's bank object.
namespace testsupport {

// The raw literal leaves the JSON quotes unescaped and keeps its line breaks in the text; as this
// is a char array, sizeof also counts the closing zero.
inline constexpr char kFullBank[] = R"({
    "LegacyBaseMedia": 1, "PlatenGap": 2, "DryTime": 3, "DryTimeforPage": 16, "TensionA": 4,
    "CutSheetSuction": 5, "RollPaperSuction": 6, "RemoveSkew": 7, "WindingUpTension": 8,
    "PaperThickness": 100, "TensionB": 9, "EjectRollerForStacker": 10,
    "RollMarginFrontEnd": 5, "RollMarginBackEnd": 6, "MediaFeedLateralAdjustment": true,
    "MarginPerPage": 11, "AutoCutting": false, "EjectRoller": 12,
    "MeasurementPaperWidth": true, "MediaName": "Registered", "MediaID": 7001,
    "MediaCategory": 13, "CutSheetFeedOffset": 0, "RollPaper1FeedOffset": 0,
    "RollPaper2FeedOffset": 0, "RollCoreSize": 14})";

}  // namespace testsupport
