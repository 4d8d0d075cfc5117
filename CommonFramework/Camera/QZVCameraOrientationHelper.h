#pragma once
// Maps between interface orientations and capture video orientations (both
// 1 portrait, 2 portrait upside down, 3 landscape right, 4 landscape left)
// and converts points between a preview view and the camera frame for an
// orientation pair and a video gravity. View points are in view units;
// camera points are normalised to the frame, whose size (VW, VH) is taken
// in its own orientation.

#include <string>

#include <opencv2/core/types.hpp>

class QZVCameraOrientationHelper {
public:
    /// 1, 2, 3, 4 -> 1, 2, 3, 4; any other -> 1.
    static int interfaceOrientationForVideoOrientation(int videoOrientation);
    static int videoOrientationForInterfaceOrientation(int interfaceOrientation);
    /// 1, 2, 3, 4 -> 2, 1, 4, 3; any other -> 1.
    static int reverseInterfaceOrientationForVideoOrientation(int videoOrientation);
    /// 1, 2, 3, 4 -> 4, 3, 1, 2; any other -> 1.
    static int nextClockwiseInterfaceOrientationForVideoOrientation(int videoOrientation);

    /// An interface orientation outside 1 to 4 is logged and taken as portrait.
    static cv::Point2d convertToCameraCoordinatesFromViewCoordinates(const cv::Point2d& viewPoint,
                                                                     const cv::Size2d& viewSize,
                                                                     int interfaceOrientation,
                                                                     const cv::Size2d& videoSize,
                                                                     int videoOrientation,
                                                                     const std::string& videoGravity);
    static cv::Point2d convertToViewCoordinatesFromCameraCoordinates(const cv::Point2d& cameraPoint,
                                                                     const cv::Size2d& viewSize,
                                                                     int interfaceOrientation,
                                                                     const cv::Size2d& videoSize,
                                                                     int videoOrientation,
                                                                     const std::string& videoGravity);

    static cv::Point2d convertToCameraCoordinatesFromViewCoordinatesForAlignedSystems(const cv::Point2d& viewPoint,
                                                                                      const cv::Size2d& viewSize,
                                                                                      const cv::Size2d& videoSize,
                                                                                      const std::string& videoGravity);
    static cv::Point2d convertToCameraCoordinatesFromViewCoordinatesForMisalignedSystems(
        const cv::Point2d& viewPoint, const cv::Size2d& viewSize, const cv::Size2d& videoSize,
        const std::string& videoGravity);
    static cv::Point2d convertToViewCoordinatesFromCameraCoordinatesForAlignedSystems(const cv::Point2d& cameraPoint,
                                                                                      const cv::Size2d& viewSize,
                                                                                      const cv::Size2d& videoSize,
                                                                                      const std::string& videoGravity);
    static cv::Point2d convertToViewCoordinatesFromCameraCoordinatesForMisalignedSystems(
        const cv::Point2d& cameraPoint, const cv::Size2d& viewSize, const cv::Size2d& videoSize,
        const std::string& videoGravity);
};
