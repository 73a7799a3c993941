// The decoding thread and its queue of pictures.
#include "decoder.h"

#include "frame_timing.h"

namespace fw::orvoplay {

// Every picture buffer is allocated here at four bytes a pixel (320 by 240 gives 307,200 bytes); a
// queue size of 0 still gets one buffer. Buffers then move between spare_ and ready_.
Decoder::Decoder(Movie& movie, DecoderSettings settings) : movie_(movie), settings_(settings) {
    const size_t bytes = size_t{movie.info().width} * movie.info().height * 4;
    const uint32_t count = settings_.queue_frames ? settings_.queue_frames : 1;
    for (uint32_t i = 0; i < count; ++i) spare_.emplace_back(bytes);
}

Decoder::~Decoder() { stop(); }

int64_t Decoder::due(uint32_t frame) const {
    return frame_time(frame, settings_.rate_num, settings_.rate_den);
}

bool Decoder::start(uint32_t frame) {
    // Joins any running thread first, so the queue and the movie are touched by this thread alone;
    // pictures still queued go back to the spare list unshown.
    stop();
    std::unique_lock lock(mutex_);
    while (!ready_.empty()) {
        spare_.push_back(std::move(ready_.front().pixels));
        ready_.pop_front();
    }
    stop_ = false;
    ended_ = false;
    error_.clear();
    // Seeks only when the movie is elsewhere; the sound the seek fills in is pushed right after
    // the sound queue is cleared.
    if (frame != movie_.position()) {
        sound_.clear();
        if (!movie_.seek(frame, sound_)) {
            error_ = movie_.error();
            ended_ = true;
            return false;
        }
    }
    if (settings_.sound) {
        settings_.sound->clear();
        settings_.sound->push(sound_);
    }
    sound_.clear();
    // Without a thread, decoding happens inside front().
    if (settings_.threaded) thread_ = std::thread([this] { run(); });
    return true;
}

void Decoder::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so a waiting run sees it; the join comes after the lock is released,
        // since run needs it to return.
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Decoder::run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (spare_.empty()) {
            changed_.wait(lock, [&] { return stop_ || !spare_.empty(); });
            continue;
        }
        if (!decode_one(lock)) break;
    }
}

// Entered and left with the lock held, but drops it for the simulated read and the decode, so
// front and pop can run meanwhile.
bool Decoder::decode_one(std::unique_lock<std::mutex>& lock) {
    const uint32_t index = movie_.position();
    // At the end the sound queue is told to finish and ended_ set; the false return ends run.
    if (index >= movie_.info().frames) {
        if (settings_.sound) settings_.sound->finish();
        ended_ = true;
        changed_.notify_all();
        return false;
    }
    std::vector<uint8_t> pixels = std::move(spare_.back());
    spare_.pop_back();
    lock.unlock();
    if (settings_.read_speed) {
        // Wait until the simulated drive has delivered the frame's bytes.
        const int64_t ready = settings_.read_speed->take(movie_.stored_bytes(index), system_micros());
        std::unique_lock wait(mutex_);
        changed_.wait_for(wait, std::chrono::microseconds(std::max<int64_t>(0, ready - system_micros())),
                          [&] { return stop_; });
    }
    const FrameSlot slot{due(index), due(index + 1) - due(index), index + 1 == movie_.info().frames};
    // Without a clock every picture is decoded; otherwise a frame already past its slot gets a
    // null target, so the movie moves on without drawing while its sound is still pushed.
    const bool needed =
        !settings_.clock || !picture_not_needed(slot, settings_.clock->now(), settings_.no_skip);
    sound_.clear();
    const bool ok = movie_.next(needed ? pixels.data() : nullptr, sound_);
    if (ok && settings_.sound) settings_.sound->push(sound_);
    lock.lock();
    if (!ok) {
        error_ = movie_.error();
        ended_ = true;
        spare_.push_back(std::move(pixels));
        changed_.notify_all();
        return false;
    }
    // Left-out frames still enter the queue, with has_picture false.
    if (!needed) ++left_out_;
    ready_.push_back(DecodedFrame{index, needed, std::move(pixels)});
    changed_.notify_all();
    return true;
}

DecodedFrame* Decoder::front(int64_t wait_micros) {
    std::unique_lock lock(mutex_);
    // Threaded, it waits up to wait_micros, none when that is 0 or below; unthreaded, it decodes
    // one frame now if a buffer is spare.
    if (ready_.empty() && !ended_) {
        if (!settings_.threaded) {
            if (!spare_.empty()) decode_one(lock);
        } else if (wait_micros > 0) {
            changed_.wait_for(lock, std::chrono::microseconds(wait_micros),
                              [&] { return !ready_.empty() || ended_; });
        }
    }
    // The pointer stays valid until the next pop or start.
    return ready_.empty() ? nullptr : &ready_.front();
}

void Decoder::pop() {
    {
        std::lock_guard lock(mutex_);
        if (ready_.empty()) return;
        spare_.push_back(std::move(ready_.front().pixels));
        ready_.pop_front();
    }
    changed_.notify_all();
}

bool Decoder::finished() const {
    std::lock_guard lock(mutex_);
    return ended_ && ready_.empty();
}

uint64_t Decoder::pictures_left_out() const {
    std::lock_guard lock(mutex_);
    return left_out_;
}

std::string Decoder::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

}  // namespace fw::orvoplay
