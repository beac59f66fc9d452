/*
 * Makes the desk's sounds: warn plays a plain beep, and play plays a tone made of one or more sine
 * beeps. Both check the Config.ini switch at each call and go through replaceable function objects
 * held in static locals. setPlayer and setTonePlayer swap in new functions and return the old
 * ones. The default tone player builds 16-bit mono PCM with samples and plays it on the default
 * audio output, falling back to QApplication::beep.
 */
#include "circulation/loans/ui/DeskSound.h"

#include "core/AppPaths.h"
#include "core/IniFile.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QtMath>

namespace dedizo::DeskSound {

namespace {

const QString kSection = QStringLiteral("UI");
const QString kKey = QStringLiteral("DeskBeep");

std::function<void()>& player()
{
    static std::function<void()> p = [] { QApplication::beep(); };
    return p;
}

// 16-bit mono samples of the tone: each beep with a short fade in and out
// (no clicks) and a pause of the same length after it.
QByteArray samples(const Tone& tone, int rate)
{
    // Beep length in samples: at 22050 Hz an 80 ms beep is 22050 × 80 / 1000 = 1764 samples.
    const int beep = rate * tone.milliseconds / 1000;
    // The fade lasts a quarter of the beep but at most 5 ms. For 1764 samples that is min(441,
    // 110) = 110 samples.
    const int fade = qMin(beep / 4, rate / 200);
    QByteArray pcm;
    pcm.reserve(beep * 2 * 2 * tone.beeps);
    for (int b = 0; b < tone.beeps; ++b) {
        // Each beep covers 2 × beep samples: the tone, then an equal silence where v stays 0.
        for (int i = 0; i < 2 * beep; ++i) {
            double v = 0;
            if (i < beep) {
                // The envelope rises linearly over the first fade samples and falls over the last
                // ones, and qMax guards against dividing by zero for very short beeps.
                const double envelope = qMin(1.0, qMin(i, beep - i) / double(qMax(fade, 1)));
                // An amplitude of 0.4 keeps the peak near 13107 out of 32767.
                v = 0.4 * envelope * qSin(2 * M_PI * tone.hertz * i / rate);
            }
            const qint16 s = qint16(v * 32767);
            // Samples are written low byte first, which is little-endian 16-bit PCM.
            pcm.append(char(s & 0xff)).append(char((s >> 8) & 0xff));
        }
    }
    return pcm;
}

void playOnAudioOutput(const Tone& tone)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QAudioFormat format;
    format.setSampleRate(22050);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // When there is no output device or it cannot take 22050 Hz mono Int16, a plain system beep is
    // played instead.
    if (device.isNull() || !device.isFormatSupported(format)) {
        QApplication::beep();
        return;
    }
    // One sink at a time: a new answer cuts the previous tone short.
    static QAudioSink* sink = nullptr;
    static QBuffer* buffer = nullptr;
    // The sink is stopped before it and its buffer are deleted, so the sink no longer reads from
    // the buffer when the buffer goes away.
    if (sink) {
        sink->stop();
        delete sink;
        delete buffer;
    }
    buffer = new QBuffer;
    buffer->setData(samples(tone, format.sampleRate()));
    buffer->open(QIODevice::ReadOnly);
    sink = new QAudioSink(device, format);
    sink->start(buffer);
}

std::function<void(const Tone&)>& tonePlayer()
{
    static std::function<void(const Tone&)> p = playOnAudioOutput;
    return p;
}

} // namespace

bool isEnabled()
{
    // Read from the file at every call, so a change to the setting takes effect on the next sound.
    // The default is on.
    return IniFile(AppPaths::configFile()).readBoolean(kSection, kKey, true);
}

void setEnabled(bool on)
{
    IniFile(AppPaths::configFile()).writeBoolean(kSection, kKey, on);
}

void warn()
{
    // An empty function set with setPlayer silences warn without an error.
    if (isEnabled() && player())
        player()();
}

void play(const Tone& tone)
{
    if (isEnabled() && tonePlayer())
        tonePlayer()(tone);
}

std::function<void()> setPlayer(std::function<void()> p)
{
    // Swapping leaves the previous player in p, and p is returned so a test can restore it.
    std::swap(player(), p);
    return p;
}

std::function<void(const Tone&)> setTonePlayer(std::function<void(const Tone&)> p)
{
    std::swap(tonePlayer(), p);
    return p;
}

} // namespace dedizo::DeskSound
