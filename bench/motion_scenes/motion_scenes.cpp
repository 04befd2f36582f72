// The motion scene set: short clips with known truth, made by FFmpeg's filters and read straight
// from its output (nothing is kept on disk), replayed through the real detector with the settings
// of a first start before the motion options existed (threshold 32, 1000 pixels) and with the
// options' defaults, and through OpenCV's background subtractor MOG2 as a reference beside them.
//
//   pixmora_motion_scenes [--quick] [--only SUBSTRING] [--ffmpeg PATH]
//
// (bench/motion_scenes/run builds it and runs it.)
//
// Prints one row per clip: for a clip without motion its motion starts as false alarms per hour;
// for a clip with an object entering the delay from its first visible frame to the motion start
// in frames ("missed" when none, a start before the entry counts as a false alarm). --quick
// shortens the clips without motion to a third.
#include "imaging/motion_detect.h"
#include "mylib/bitmap24.h"
#include "settings/motion_settings.h"

#ifdef PIXMORA_HAVE_OPENCV_VIDEO
#include <opencv2/imgproc.hpp>
#include <opencv2/video/background_segm.hpp>
#endif

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace pixmora;

namespace {

constexpr int kFps = 30;

struct Clip {
    std::string name;
    int w, h;
    double seconds;
    std::string filter; // lavfi graph producing the clip
    int entryFrame;     // first frame the object is visible in; -1: no motion in the clip
    bool masked;        // the swaying corner: masked for the new settings and MOG2
};

// The object enters from the left at the given time, walking across the picture in 3 s.
std::string Background(int w, int h) {
    // One frame of colour gradients, repeated: a still scene with soft and hard changes of colour.
    char f[256];
    std::snprintf(f, sizeof f,
                  "gradients=s=%dx%d:r=%d:n=5:seed=11,trim=end_frame=1,loop=loop=-1:size=1,"
                  "drawgrid=w=%d:h=%d:t=%d:c=white@0.6",
                  w, h, kFps, w / 7, h / 5, std::max(2, w / 320));
    return f;
}

// Gaussian noise of standard deviation sigma levels in each colour channel, independently (FFmpeg's
// noise filter gives a standard deviation of its strength over the square root of 3; sigma 8 comes
// out as 7.7).
std::string Noise(double sigma) {
    if (sigma <= 0) {
        return "";
    }
    char f[96];
    std::snprintf(f, sizeof f, ",format=gbrp,noise=alls=%d:allf=t",
                  static_cast<int>(std::ceil(sigma * std::sqrt(3.0))));
    return f;
}

Clip QuietClip(int w, int h, double seconds, double sigma) {
    char name[64];
    std::snprintf(name, sizeof name, "noise sigma %g", sigma);
    return {name, w, h, seconds, Background(w, h) + Noise(sigma), -1, false};
}

// brightness: the levels added, as FFmpeg's eq filter takes them (a share of 255).
Clip LightClip(const std::string& name, int w, int h, double seconds, const std::string& expr) {
    return {name,
            w,
            h,
            seconds,
            Background(w, h) + ",format=yuv444p,eq=eval=frame:brightness='" + expr + "'" + Noise(2),
            -1,
            false};
}

// A region of 10 % of the picture in the top right corner that sways (a tree, a curtain).
Clip SwayClip(int w, int h, double seconds) {
    const int pw = w * 3 / 10;
    const int ph = h / 3;
    char f[512];
    std::snprintf(f, sizeof f,
                  "[bg];testsrc2=s=%dx%d:r=%d,hue=s=0.4[tree];[bg][tree]overlay=eval=frame:"
                  "x='%d+%d*sin(2*PI*t*0.6)':y='%d+%d*sin(2*PI*t*0.45)'",
                  pw, ph, kFps, w - pw - w / 40, w / 40, h / 40, h / 60);
    return {"swaying corner (masked)", w, h, seconds, Background(w, h) + f + Noise(2), -1, true};
}

// An object of `share` of the picture (a person: half the height) entering from the left at 1 s;
// dim: the whole scene at 35 % of its light, with the noise of a camera at high gain.
Clip EntryClip(int w, int h, double share, bool dim) {
    const int oh = share >= 0.04 ? h / 2 : h / 5;
    const int ow = std::max(8, static_cast<int>(share * w * h / oh));
    const double enterAt = 1.0;
    const double speed = w / 3.0; // pixels a second
    char f[512];
    std::snprintf(f, sizeof f,
                  "[bg];testsrc2=s=%dx%d:r=%d[obj];[bg][obj]overlay=eval=frame:"
                  "x='if(lt(t,%g),-w-4,-w+(t-%g+%g)*%g)':y=%d",
                  ow, oh, kFps, enterAt, enterAt, 1.0 / kFps, speed, h / 3);
    std::string graph = Background(w, h) + f;
    if (dim) {
        graph += ",lutrgb=r=val*0.35:g=val*0.35:b=val*0.35" + Noise(6);
    } else {
        graph += Noise(3);
    }
    char name[64];
    std::snprintf(name, sizeof name, "%g %% object enters, %s", share * 100, dim ? "dim" : "good");
    return {name, w, h, 3.0, graph, static_cast<int>(enterAt * kFps), false};
}

// Runs FFmpeg with an argument list (no shell) and calls frame() for each BGR frame it writes.
bool ReadClip(const std::string& ffmpeg, const Clip& clip,
              const std::function<void(Bitmap24&, int)>& frame) {
    const std::string duration = std::to_string(clip.seconds);
    std::vector<std::string> args = {ffmpeg,     "-hide_banner", "-loglevel", "error",    "-f",
                                     "lavfi",    "-i",           clip.filter, "-t",       duration,
                                     "-pix_fmt", "bgr24",        "-f",        "rawvideo", "pipe:1"};
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    Bitmap24 bmp(clip.w, clip.h);
    const size_t rowBytes = static_cast<size_t>(clip.w) * 3;
    int index = 0;
    bool ok = true;
    while (ok) {
        for (int y = 0; y < clip.h && ok; ++y) {
            size_t got = 0;
            while (got < rowBytes) {
                const ssize_t n = read(fds[0], bmp.row(y) + got, rowBytes - got);
                if (n <= 0) {
                    ok = false;
                    break;
                }
                got += static_cast<size_t>(n);
            }
        }
        if (ok) {
            frame(bmp, index++);
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && index > 0;
}

// The corner the swaying clip moves in, on the mask's grid (with a margin for the sway).
MotionMask CornerMask() {
    MotionMask mask;
    for (int row = 0; row < MotionMask::kRows * 42 / 100; ++row) {
        for (int column = MotionMask::kColumns * 62 / 100; column < MotionMask::kColumns;
             ++column) {
            mask.set(column, row, true);
        }
    }
    return mask;
}

// The starts of one way of detecting over one clip.
struct Outcome {
    std::vector<int> starts; // frames at which a motion period began
    double msPerFrame = 0;
};

class Way {
public:
    virtual ~Way() = default;
    virtual void frame(Bitmap24& bmp, int index) = 0;
    Outcome outcome;
};

class DetectorWay : public Way {
public:
    DetectorWay(bool newDefaults, bool masked) {
        md.setClock([this] { return clock; });
        md.onMotionBegin = [this](TMotionDetect*) { outcome.starts.push_back(current); };
        md.setShowMask(TShowMask::smMotion); // as the program runs it, highlight on
        if (newDefaults) {
            MotionSettings settings;
            if (masked) {
                settings.mask = CornerMask();
            }
            ApplyMotionSettings(md, settings);
        }
    }
    void frame(Bitmap24& bmp, int index) override {
        current = index;
        clock = 1000 + index * 1000 / kFps;
        const auto t0 = std::chrono::steady_clock::now();
        if (index == 0) {
            md.initialize(bmp); // the pipeline's first frame of a new detector
        } else {
            md.feedFrame(bmp);
        }
        const auto t1 = std::chrono::steady_clock::now();
        total += std::chrono::duration<double, std::milli>(t1 - t0).count();
        outcome.msPerFrame = total / (index + 1);
    }

private:
    TMotionDetect_bmp md;
    int64_t clock = 1000;
    int current = 0;
    double total = 0;
};

#ifdef PIXMORA_HAVE_OPENCV_VIDEO
// MOG2 with OpenCV's defaults on the picture scaled to 640 pixels wide (at full size it would take
// the slow machine longer than the clips last); a pixel in the foreground (shadows not counted)
// counts as changed, 0.33 % of the picture starts a period of at least 3 s as for the detector.
// The first second learns the background and starts nothing.
class Mog2Way : public Way {
public:
    explicit Mog2Way(bool masked)
        : m_masked(masked)
        , m_mog(cv::createBackgroundSubtractorMOG2()) {}
    void frame(Bitmap24& bmp, int index) override {
        const auto t0 = std::chrono::steady_clock::now();
        cv::Mat full(bmp.height(), bmp.width(), CV_8UC3, bmp.data(), bmp.stride());
        const int w = std::min(640, bmp.width());
        const int h = bmp.height() * w / bmp.width();
        cv::resize(full, m_small, cv::Size(w, h), 0, 0, cv::INTER_AREA);
        m_mog->apply(m_small, m_fg);
        if (m_masked) {
            const MotionMask mask = CornerMask();
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    if (mask.masked(MotionMask::ColumnOf(x, w), MotionMask::RowOf(y, h))) {
                        m_fg.at<uint8_t>(y, x) = 0;
                    }
                }
            }
        }
        const int changed = cv::countNonZero(m_fg == 255);
        const double ms = index * 1000.0 / kFps;
        const bool level = changed >= 0.0033 * w * h;
        if (index >= kFps) {
            if (!m_motion && level) {
                m_motion = true;
                m_end = ms + 3000;
                outcome.starts.push_back(index);
            } else if (m_motion && !level && ms > m_end) {
                m_motion = false;
            }
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                     .count();
        outcome.msPerFrame = total / (index + 1);
    }

private:
    bool m_masked;
    cv::Ptr<cv::BackgroundSubtractorMOG2> m_mog;
    cv::Mat m_small, m_fg;
    bool m_motion = false;
    double m_end = 0;
    double total = 0;
};
#endif

// One cell of the table.
std::string Cell(const Clip& clip, const Outcome& o, double seconds, double& falsePerHour,
                 int& missed, int& worstDelay) {
    char text[64];
    if (clip.entryFrame < 0) {
        const double perHour = o.starts.size() * 3600.0 / seconds;
        falsePerHour += perHour;
        std::snprintf(text, sizeof text, "%zu starts, %.0f/h", o.starts.size(), perHour);
        return text;
    }
    int before = 0;
    int delay = -1;
    for (int s : o.starts) {
        if (s < clip.entryFrame) {
            ++before;
        } else if (delay < 0) {
            delay = s - clip.entryFrame;
        }
    }
    if (delay < 0) {
        ++missed;
        std::snprintf(text, sizeof text, "missed");
    } else {
        worstDelay = std::max(worstDelay, delay);
        std::snprintf(text, sizeof text, "delay %d", delay);
    }
    std::string s = text;
    if (before > 0) {
        s += " +" + std::to_string(before) + " false";
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    bool quick = false;
    std::string only;
    std::string ffmpeg = "ffmpeg";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") {
            quick = true;
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (a == "--ffmpeg" && i + 1 < argc) {
            ffmpeg = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--quick] [--only SUBSTRING] [--ffmpeg PATH]\n",
                         argv[0]);
            return 2;
        }
    }
    struct Size {
        int w, h;
        double quietSeconds;
    };
    Size sizes[] = {{640, 480, 20}, {1920, 1080, 10}, {3840, 2160, 3}};
    if (quick) {
        for (Size& s : sizes) {
            s.quietSeconds = std::max(2.0, s.quietSeconds / 3);
        }
    }
    std::vector<Clip> clips;
    for (const Size& s : sizes) {
        for (double sigma : {4.0, 6.0, 8.0}) {
            clips.push_back(QuietClip(s.w, s.h, s.quietSeconds, sigma));
        }
        const double t = s.quietSeconds;
        char lamp[96], step[96], ramp[64];
        std::snprintf(lamp, sizeof lamp, "if(between(t,%g,%g),40/255,0)", t / 3, 2 * t / 3);
        std::snprintf(step, sizeof step, "if(between(t,%g,%g),25/255,0)", t / 3, 2 * t / 3);
        std::snprintf(ramp, sizeof ramp, "0.3*t/%g-0.15", t);
        clips.push_back(LightClip("lamp on and off (+40)", s.w, s.h, t, lamp));
        clips.push_back(LightClip("exposure step (+25) and back", s.w, s.h, t, step));
        clips.push_back(LightClip("slow exposure ramp", s.w, s.h, t, ramp));
        clips.push_back(SwayClip(s.w, s.h, t));
        if (s.w <= 1920) {
            for (bool dim : {false, true}) {
                clips.push_back(EntryClip(s.w, s.h, 0.05, dim));
                clips.push_back(EntryClip(s.w, s.h, 0.01, dim));
            }
        }
    }
    std::printf("%-32s %-10s %-22s %-22s %-22s\n", "scene", "size", "seed defaults", "new defaults",
                "MOG2 (OpenCV)");
    struct Totals {
        double falsePerHour = 0;
        int missed = 0;
        int worstDelay = 0;
        double msPerFrame1080 = 0;
    } totals[3];
    bool allRead = true;
    for (Clip clip : clips) {
        const std::string label = clip.name + " " + std::to_string(clip.w);
        if (!only.empty() && label.find(only) == std::string::npos) {
            continue;
        }
        DetectorWay seed(false, clip.masked);
        DetectorWay fresh(true, clip.masked);
        std::vector<Way*> ways = {&seed, &fresh};
#ifdef PIXMORA_HAVE_OPENCV_VIDEO
        Mog2Way mog(clip.masked);
        ways.push_back(&mog);
#endif
        int frames = 0;
        const bool ok = ReadClip(ffmpeg, clip, [&](Bitmap24& bmp, int index) {
            for (Way* way : ways) {
                Bitmap24 copy = bmp; // the highlight paints into the frame
                way->frame(copy, index);
            }
            frames = index + 1;
        });
        if (!ok) {
            std::fprintf(stderr, "FFmpeg could not make the clip \"%s\" at %dx%d\n",
                         clip.name.c_str(), clip.w, clip.h);
            allRead = false;
            continue;
        }
        const double seconds = static_cast<double>(frames) / kFps;
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", clip.w, clip.h);
        std::printf("%-32s %-10s", clip.name.c_str(), size);
        for (size_t i = 0; i < ways.size(); ++i) {
            std::printf(" %-22s", Cell(clip, ways[i]->outcome, seconds, totals[i].falsePerHour,
                                       totals[i].missed, totals[i].worstDelay)
                                      .c_str());
            if (clip.w == 1920) {
                totals[i].msPerFrame1080 =
                    std::max(totals[i].msPerFrame1080, ways[i]->outcome.msPerFrame);
            }
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("\n%-43s %-22s %-22s %-22s\n", "", "seed defaults", "new defaults", "MOG2");
    const char* rows[] = {"false alarms per hour, summed over clips", "missed entries",
                          "worst delay to the start, frames", "ms per frame at 1920x1080"};
    for (int r = 0; r < 4; ++r) {
        std::printf("%-43s", rows[r]);
        for (const Totals& t : totals) {
            char text[32];
            const double v[] = {t.falsePerHour, double(t.missed), double(t.worstDelay),
                                t.msPerFrame1080};
            std::snprintf(text, sizeof text, r == 3 ? "%.2f" : "%.0f", v[r]);
            std::printf(" %-22s", text);
        }
        std::printf("\n");
    }
    return allRead ? 0 : 1;
}
