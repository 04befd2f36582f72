/*
 * Simulates a V4L2 capture driver for tests. open() hands out an eventfd for each node opened, and
 * ioctl() answers each request from that node's SimNode description and the fd's Open state
 * (buffers, queued and filled lists, subscriptions, events). fill() plays the device: it waits for
 * a streaming fd to have a queued buffer, copies bytes into it, moves it to filled and bumps the
 * eventfd so poll sees it readable, and VIDIOC_DQBUF reads one count back. unplug() and
 * breakQueue() switch ioctl and poll into failure modes. One mutex guards the state, and m_changed
 * wakes fill() after QBUF or STREAMON.
 */
#include "tests/support/sim_v4l2.h"

#include "tests/support/wait_until.h"

#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pixmora::test {

// Counts every recorded request of this kind, failed ones included, since ioctl records a request
// before any check.
size_t SimV4l2::callCount(unsigned long request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), request));
}

std::vector<std::string> SimV4l2::listNodes() {
    std::vector<std::string> paths;
    for (const SimNode& n : nodes) {
        paths.push_back(n.path);
    }
    return paths;
}

// Looks a node up by exact path. A node with openFails gives -1 with its configured errno, an
// unknown path ENOENT. The flags argument is ignored.
int SimV4l2::open(const char* path, int) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].path == path) {
            if (nodes[i].openFails) {
                errno = nodes[i].openErrno;
                return -1;
            }
            opened.push_back(path);
            // In semaphore mode each read takes one from the counter, so after two fills the fd
            // stays readable through the first DQBUF and clears after the second.
            const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
            // The Open keeps the node's index, so later calls on this fd reach nodes[i].
            m_open[fd].node = i;
            return fd;
        }
    }
    errno = ENOENT;
    return -1;
}

// Drops the fd's state, its buffers included, before closing the eventfd.
int SimV4l2::close(int fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open.erase(fd);
    return ::close(fd);
}

int SimV4l2::ioctl(int fd, unsigned long request, void* arg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before the fd is checked, so callCount sees rejected calls too.
    calls.push_back(request);
    auto it = m_open.find(fd);
    if (it == m_open.end()) {
        return fail(EBADF);
    }
    Open& o = it->second;
    SimNode& node = nodes[o.node];
    // After unplug only STREAMOFF and REQBUFS still succeed, so stopping the stream and freeing
    // buffers works while everything else reports ENODEV.
    if (m_unplugged && request != VIDIOC_STREAMOFF && request != VIDIOC_REQBUFS) {
        return fail(ENODEV);
    }
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        std::memset(cap, 0, sizeof *cap);
        // The struct is zeroed and at most size-1 bytes are copied, so card and bus_info stay
        // NUL-terminated and a longer name is cut.
        std::memcpy(cap->card, node.card.data(), std::min(node.card.size(), sizeof cap->card - 1));
        std::memcpy(cap->bus_info, node.busInfo.data(),
                    std::min(node.busInfo.size(), sizeof cap->bus_info - 1));
        cap->capabilities = node.caps | V4L2_CAP_DEVICE_CAPS;
        cap->device_caps = node.caps;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(arg);
        if (d->index >= node.formats.size()) {
            return fail(EINVAL);
        }
        d->pixelformat = node.formats[d->index].pixelFormat;
        return 0;
    }
    // Uses the first format matching pixel_format. A stepwise one answers only index 0, with its
    // range; a discrete one answers index i with sizes[i]. Past the end, or for an unknown format,
    // EINVAL ends the enumeration.
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* s = static_cast<v4l2_frmsizeenum*>(arg);
        for (const SimFormat& f : node.formats) {
            if (f.pixelFormat != s->pixel_format) {
                continue;
            }
            if (f.stepwise) {
                if (s->index != 0) {
                    return fail(EINVAL);
                }
                s->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                s->stepwise = f.range;
                return 0;
            }
            if (s->index >= f.sizes.size()) {
                return fail(EINVAL);
            }
            s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            s->discrete.width = f.sizes[s->index].first;
            s->discrete.height = f.sizes[s->index].second;
            return 0;
        }
        return fail(EINVAL);
    }
    case VIDIOC_G_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        f->fmt.pix.pixelformat = node.pixelFormat;
        f->fmt.pix.width = node.width;
        f->fmt.pix.height = node.height;
        // BGR24 rows carry 4 padding bytes, so the stride differs from width*3: 640 wide gives
        // 1924 bytes per line, and imageSize gives 1924*480. Other formats take 2 bytes per pixel.
        f->fmt.pix.bytesperline =
            node.pixelFormat == V4L2_PIX_FMT_BGR24 ? node.width * 3 + 4 : node.width * 2;
        f->fmt.pix.sizeimage = imageSize(node);
        return 0;
    }
    case VIDIOC_S_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        // A positive refuse is the errno to fail with. A negative one accepts only 640x480 and
        // otherwise substitutes YUYV 320x240; the values written back into f become the node's
        // format.
        if (node.refuse > 0) {
            return fail(node.refuse);
        }
        if (node.refuse < 0 && (f->fmt.pix.width != 640 || f->fmt.pix.height != 480)) {
            f->fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
            f->fmt.pix.width = 320;
            f->fmt.pix.height = 240;
        }
        node.pixelFormat = f->fmt.pix.pixelformat;
        node.width = f->fmt.pix.width;
        node.height = f->fmt.pix.height;
        return 0;
    }
    case VIDIOC_G_PARM: {
        auto* p = static_cast<v4l2_streamparm*>(arg);
        p->parm.capture.capability = node.timePerFrameCap ? V4L2_CAP_TIMEPERFRAME : 0;
        p->parm.capture.timeperframe = node.timePerFrame;
        return 0;
    }
    case VIDIOC_S_PARM: {
        auto* p = static_cast<v4l2_streamparm*>(arg);
        // Every requested interval is recorded, even when refused. parmChooses, when set, replaces
        // the request, and the chosen interval is written back.
        node.parmRequests.push_back(p->parm.capture.timeperframe);
        if (node.refuseParm) {
            return fail(node.refuseParm);
        }
        node.timePerFrame = node.parmChooses.value_or(p->parm.capture.timeperframe);
        p->parm.capture.timeperframe = node.timePerFrame;
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* e = static_cast<v4l2_frmivalenum*>(arg);
        // With intervalRange set, index 0 answers that range for any format and size; otherwise
        // intervals are looked up by (format, width, height).
        if (node.intervalRange) {
            if (e->index != 0) {
                return fail(EINVAL);
            }
            e->type = V4L2_FRMIVAL_TYPE_STEPWISE;
            e->stepwise = *node.intervalRange;
            return 0;
        }
        auto list = node.intervals.find({e->pixel_format, e->width, e->height});
        if (list == node.intervals.end() || e->index >= list->second.size()) {
            return fail(EINVAL);
        }
        e->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        e->discrete = list->second[e->index];
        return 0;
    }
    // busy refuses only a nonzero count, so freeing with count 0 still works. Every call discards
    // the fd's buffers and queues, and count is capped: asking for 4 gives 3, written back to
    // r->count. Length is bufferLength if set, else imageSize of the current format.
    case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        if (node.busy && r->count > 0) {
            return fail(EBUSY);
        }
        o.buffers.clear();
        o.queued.clear();
        o.filled.clear();
        r->count = std::min<uint32_t>(r->count, 3);
        const uint32_t length = node.bufferLength ? node.bufferLength : imageSize(node);
        for (uint32_t i = 0; i < r->count; ++i) {
            o.buffers.emplace_back(length, 0);
        }
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->index >= o.buffers.size()) {
            return fail(EINVAL);
        }
        b->length = static_cast<uint32_t>(o.buffers[b->index].size());
        // The offset encodes the index as index*4096, which mmap divides back out.
        b->m.offset = b->index * 4096;
        return 0;
    }
    case VIDIOC_QBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->index >= o.buffers.size()) {
            return fail(EINVAL);
        }
        // Notifies m_changed so a fill() waiting for a queued buffer wakes.
        o.queued.push_back(b->index);
        m_changed.notify_all();
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        // After breakQueue every DQBUF fails with EIO, even with buffers filled; otherwise an
        // empty filled list gives EAGAIN, as a nonblocking fd would.
        if (m_queueBroken) {
            return fail(EIO);
        }
        if (o.filled.empty()) {
            return fail(EAGAIN);
        }
        *b = o.filled.front();
        o.filled.pop_front();
        uint64_t count = 0;
        (void)::read(fd, &count, sizeof count);
        return 0;
    }
    case VIDIOC_STREAMON:
        // streamonError receives the node; a nonzero return fails STREAMON with that errno.
        if (node.streamonError) {
            if (const int err = node.streamonError(node)) {
                return fail(err);
            }
        }
        // Wakes a fill() waiting for some fd to stream.
        o.streaming = true;
        m_changed.notify_all();
        return 0;
    case VIDIOC_STREAMOFF:
        o.streaming = false;
        return 0;
    case VIDIOC_QUERYCTRL: {
        auto* q = static_cast<v4l2_queryctrl*>(arg);
        auto c = node.controls.find(q->id);
        if (c == node.controls.end()) {
            return fail(EINVAL);
        }
        *q = c->second.query;
        return 0;
    }
    case VIDIOC_QUERY_EXT_CTRL: {
        auto* q = static_cast<v4l2_query_ext_ctrl*>(arg);
        // NEXT_CTRL asks for the first id strictly above the given one; both flag bits are
        // stripped before the lookup. A class key listed in controlClasses appears as key|1, ahead
        // of that class's controls in id order.
        const bool next = (q->id & V4L2_CTRL_FLAG_NEXT_CTRL) != 0;
        const uint32_t id = q->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
        // The class controls (class | 1) and the controls, in id order, as the kernel lists them.
        std::map<uint32_t, const SimControl*> all;
        for (const auto& [cid, c] : node.controls) {
            all[cid] = &c;
        }
        for (const auto& [cls, name] : node.controlClasses) {
            all[cls | 1] = nullptr;
        }
        auto it = next ? all.upper_bound(id) : all.find(id);
        if (it == all.end()) {
            return fail(EINVAL);
        }
        std::memset(q, 0, sizeof *q);
        q->id = it->first;
        // A null entry is a class control: its name comes from controlClasses with the low bit
        // cleared back to the key, and its flags mark it neither readable nor writable.
        if (!it->second) {
            const std::string& name = node.controlClasses[it->first & ~1u];
            std::memcpy(q->name, name.data(), std::min(name.size(), sizeof q->name - 1));
            q->type = V4L2_CTRL_TYPE_CTRL_CLASS;
            q->flags = V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY;
            return 0;
        }
        const SimControl& c = *it->second;
        std::memcpy(q->name, c.query.name, sizeof c.query.name);
        // A SimControl type of 0 means integer.
        q->type = c.query.type ? c.query.type : static_cast<uint32_t>(V4L2_CTRL_TYPE_INTEGER);
        q->minimum = c.query.minimum;
        q->maximum = c.query.maximum;
        q->step = static_cast<uint64_t>(c.query.step);
        q->default_value = c.query.default_value;
        q->flags = controlFlags(node, c);
        q->elems = 1;
        q->elem_size = 4;
        return 0;
    }
    case VIDIOC_QUERYMENU: {
        auto* m = static_cast<v4l2_querymenu*>(arg);
        auto c = node.controls.find(m->id);
        if (c == node.controls.end()) {
            return fail(EINVAL);
        }
        const SimControl& sc = c->second;
        // Integer menus answer from intMenu. Otherwise, including an INTEGER_MENU index past
        // intMenu, the name menu is used, where an empty string is a hole answering EINVAL.
        if (sc.query.type == V4L2_CTRL_TYPE_INTEGER_MENU && m->index < sc.intMenu.size()) {
            m->value = sc.intMenu[m->index];
            return 0;
        }
        if (m->index >= sc.menu.size() || sc.menu[m->index].empty()) {
            return fail(EINVAL);
        }
        std::memset(m->name, 0, sizeof m->name);
        std::memcpy(m->name, sc.menu[m->index].data(),
                    std::min(sc.menu[m->index].size(), sizeof m->name - 1));
        return 0;
    }
    case VIDIOC_G_EXT_CTRLS:
    case VIDIOC_S_EXT_CTRLS:
        return extControls(node, fd, request == VIDIOC_S_EXT_CTRLS,
                           *static_cast<v4l2_ext_controls*>(arg));
    case VIDIOC_SUBSCRIBE_EVENT: {
        auto* sub = static_cast<v4l2_event_subscription*>(arg);
        if (!node.events) {
            return fail(ENOTTY);
        }
        // Only control events on known controls can be subscribed; a node without events answers
        // ENOTTY.
        if (sub->type != V4L2_EVENT_CTRL || !node.controls.count(sub->id)) {
            return fail(EINVAL);
        }
        o.subscribed.push_back(sub->id);
        return 0;
    }
    case VIDIOC_DQEVENT: {
        auto* ev = static_cast<v4l2_event*>(arg);
        if (o.events.empty()) {
            return fail(ENOENT);
        }
        *ev = o.events.front();
        o.events.pop_front();
        // pending counts the events still left after this one.
        ev->pending = static_cast<uint32_t>(o.events.size());
        return 0;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto* v = static_cast<v4l2_control*>(arg);
        auto c = node.controls.find(v->id);
        if (c == node.controls.end()) {
            return fail(EINVAL);
        }
        if (request == VIDIOC_G_CTRL) {
            v->value = c->second.value;
        } else if (v->value < c->second.query.minimum || v->value > c->second.query.maximum) {
            return fail(ERANGE);
        } else {
            c->second.value = v->value;
        }
        return 0;
    }
    default:
        return fail(ENOTTY);
    }
}

void* SimV4l2::mmap(size_t length, int, int, int fd, off_t offset) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_open.find(fd);
    // Dividing the offset by 4096 recovers the index that QUERYBUF encoded, and length must equal
    // that buffer's size. The returned pointer is the buffer's own storage, so bytes copied by
    // fill() show up in the mapping.
    const auto index = static_cast<size_t>(offset / 4096);
    if (it == m_open.end() || index >= it->second.buffers.size() ||
        length != it->second.buffers[index].size()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    ++mapped;
    return it->second.buffers[index].data();
}

int SimV4l2::munmap(void*, size_t) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // mapped counts live mappings; the pointer and length are not checked.
    --mapped;
    return 0;
}

int SimV4l2::poll(pollfd* fds, nfds_t count, int timeoutMs) {
    // The real poll on the eventfds runs without the lock, so fill() and unplug() on other threads
    // can proceed while it blocks.
    const int ready = ::poll(fds, count, timeoutMs);
    std::lock_guard<std::mutex> lock(m_mutex);
    // When the queue is broken, or the node is unplugged with PollHangsUp, the first fd that
    // belongs to the sim gets POLLERR|POLLHUP, and at least one ready fd is reported even if the
    // real poll timed out.
    if (m_queueBroken || (m_unplugged && m_unplugStyle == UnplugStyle::PollHangsUp)) {
        for (nfds_t i = 0; i < count; ++i) {
            if (m_open.count(fds[i].fd)) {
                fds[i].revents = POLLERR | POLLHUP;
                return ready > 0 ? ready : 1;
            }
        }
    }
    return ready;
}

bool SimV4l2::fill(const std::vector<uint8_t>& bytes, uint32_t bytesused, uint32_t flags) {
    std::unique_lock<std::mutex> lock(m_mutex);
    Open* o = nullptr;
    // Waits up to kGenerousTimeout for a streaming fd with a queued buffer. streamingOpen picks
    // the first streaming fd in m_open order, so with several streaming only that one is fed;
    // false means the wait timed out.
    const bool ok = m_changed.wait_for(lock, kGenerousTimeout, [&] {
        o = streamingOpen();
        return o && !o->queued.empty();
    });
    if (!ok) {
        return false;
    }
    const uint32_t index = o->queued.front();
    o->queued.pop_front();
    std::vector<uint8_t>& buffer = o->buffers[index];
    // Copies at most the buffer's size. bytesused is reported as given and need not match
    // bytes.size(), so tests can claim a size that differs from the data.
    std::memcpy(buffer.data(), bytes.data(), std::min(bytes.size(), buffer.size()));
    v4l2_buffer b{};
    b.index = index;
    b.bytesused = bytesused;
    b.flags = flags;
    o->filled.push_back(b);
    // Makes the fd readable so poll wakes and DQBUF returns this buffer.
    signal(*o);
    return true;
}

void SimV4l2::unplug(UnplugStyle style) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unplugged = true;
    m_unplugStyle = style;
    // Wakes a poller on the streaming fd so it calls in and meets the unplugged state.
    if (Open* o = streamingOpen()) {
        signal(*o);
    }
}

void SimV4l2::breakQueue() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queueBroken = true;
    if (Open* o = streamingOpen()) {
        signal(*o);
    }
}

size_t SimV4l2::openCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open.size();
}

bool SimV4l2::readTextFile(const std::string& path, std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = files.find(path);
    text = it == files.end() ? std::string() : it->second;
    return it != files.end();
}

// A control with governedBy reports INACTIVE while its governor's value differs from
// governorManual: governorManual 1 with a governor value of 3 marks it inactive.
uint32_t SimV4l2::controlFlags(const SimNode& n, const SimControl& c) {
    uint32_t flags = c.query.flags;
    if (c.governedBy) {
        auto g = n.controls.find(c.governedBy);
        if (g != n.controls.end() && g->second.value != c.governorManual) {
            flags |= V4L2_CTRL_FLAG_INACTIVE;
        }
    }
    return flags;
}

// Queues an event on every fd of this node subscribed to id. A value change skips the fd that made
// it (except); a flags change reaches it too, and except -1 reaches all.
void SimV4l2::controlChanged(size_t node, uint32_t id, uint32_t changes, int except) {
    const SimNode& n = nodes[node];
    const SimControl& c = n.controls.at(id);
    for (auto& [fd, o] : m_open) {
        if (o.node != node || (fd == except && changes == V4L2_EVENT_CTRL_CH_VALUE) ||
            std::find(o.subscribed.begin(), o.subscribed.end(), id) == o.subscribed.end()) {
            continue;
        }
        v4l2_event ev{};
        ev.type = V4L2_EVENT_CTRL;
        ev.id = id;
        ev.u.ctrl.changes = changes;
        ev.u.ctrl.type =
            c.query.type ? c.query.type : static_cast<uint32_t>(V4L2_CTRL_TYPE_INTEGER);
        ev.u.ctrl.value = c.value;
        ev.u.ctrl.flags = controlFlags(n, c);
        ev.u.ctrl.minimum = c.query.minimum;
        ev.u.ctrl.maximum = c.query.maximum;
        ev.u.ctrl.step = c.query.step;
        ev.u.ctrl.default_value = c.query.default_value;
        o.events.push_back(ev);
    }
}

int SimV4l2::extControls(SimNode& node, int fd, bool write, v4l2_ext_controls& ctrls) {
    // The entry exists, since ioctl already found this fd in m_open.
    const size_t nodeIndex = m_open[fd].node;
    for (uint32_t i = 0; i < ctrls.count; ++i) {
        v4l2_ext_control& x = ctrls.controls[i];
        auto c = node.controls.find(x.id);
        // Set before each check, so a failure reports the failing control's index; controls before
        // it in a failed write stay applied.
        ctrls.error_idx = i;
        if (c == node.controls.end()) {
            return fail(EINVAL);
        }
        SimControl& sc = c->second;
        const uint32_t flags = controlFlags(node, sc);
        if (write) {
            // Every write attempt is recorded, including those refused below.
            controlWrites.emplace_back(uint32_t{x.id}, int32_t{x.value});
        }
        if (!write) {
            if (flags & V4L2_CTRL_FLAG_WRITE_ONLY) {
                return fail(EACCES);
            }
            x.value = sc.value;
            continue;
        }
        if (flags & V4L2_CTRL_FLAG_READ_ONLY) {
            return fail(EACCES);
        }
        if (sc.refuse) {
            return fail(sc.refuse);
        }
        if ((flags & V4L2_CTRL_FLAG_INACTIVE) && sc.refuseWhenInactive) {
            return fail(sc.refuseWhenInactive);
        }
        if (x.value < sc.query.minimum || x.value > sc.query.maximum) {
            return fail(ERANGE);
        }
        if (sc.query.type == V4L2_CTRL_TYPE_MENU &&
            (static_cast<size_t>(x.value) >= sc.menu.size() || sc.menu[x.value].empty())) {
            return fail(EINVAL);
        }
        // A write to an inactive control that passes the checks keeps the old value but still
        // sends a value event.
        if ((flags & V4L2_CTRL_FLAG_INACTIVE) == 0) {
            sc.value = x.value;
        }
        controlChanged(nodeIndex, x.id, V4L2_EVENT_CTRL_CH_VALUE, fd);
        // Controls governed by this one may change activity, so their subscribers get a flags
        // event.
        for (const auto& [gid, g] : node.controls) {
            if (g.governedBy == x.id) {
                controlChanged(nodeIndex, gid, V4L2_EVENT_CTRL_CH_FLAGS, fd);
            }
        }
    }
    return 0;
}

// Plays a change made by the device itself: no range or flag checks, and except -1 sends events to
// every subscribed fd. at() throws on an unknown id.
void SimV4l2::changeControl(size_t node, uint32_t id, int32_t value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    nodes[node].controls.at(id).value = value;
    controlChanged(node, id, V4L2_EVENT_CTRL_CH_VALUE, -1);
    for (const auto& [gid, g] : nodes[node].controls) {
        if (g.governedBy == id) {
            controlChanged(node, gid, V4L2_EVENT_CTRL_CH_FLAGS, -1);
        }
    }
}

uint32_t SimV4l2::imageSize(const SimNode& n) {
    return n.pixelFormat == V4L2_PIX_FMT_BGR24 ? (n.width * 3 + 4) * n.height
                                               : n.width * n.height * 2;
}

// Sets errno and returns -1, the way the imitated system calls report failure.
int SimV4l2::fail(int err) {
    errno = err;
    return -1;
}

SimV4l2::Open* SimV4l2::streamingOpen() {
    for (auto& [fd, o] : m_open) {
        if (o.streaming) {
            return &o;
        }
    }
    return nullptr;
}

// Finds o's fd by address and writes 1 to its eventfd.
void SimV4l2::signal(Open& o) {
    for (auto& [fd, other] : m_open) {
        if (&other == &o) {
            const uint64_t one = 1;
            (void)::write(fd, &one, sizeof one);
        }
    }
}

// An integer control with type and flags 0 and an empty name; the overload below adds type, flags
// and a name cut to fit the query's field.
SimControl control(uint32_t id, int32_t min, int32_t max, int32_t step, int32_t def,
                   int32_t value) {
    SimControl c;
    c.query.id = id;
    c.query.minimum = min;
    c.query.maximum = max;
    c.query.step = step;
    c.query.default_value = def;
    c.value = value;
    return c;
}
SimControl control(uint32_t id, uint32_t type, const std::string& name, int32_t min, int32_t max,
                   int32_t step, int32_t def, int32_t value, uint32_t flags) {
    SimControl c = control(id, min, max, step, def, value);
    c.query.type = type;
    c.query.flags = flags;
    std::memcpy(c.query.name, name.data(), std::min(name.size(), sizeof c.query.name - 1));
    return c;
}

// A webcam with discrete sizes: YUYV at 640x480 and 1280x720, MJPEG at 1920x1080; other fields
// keep SimNode's defaults.
SimNode webcam(const std::string& path, const std::string& card) {
    SimNode n;
    n.path = path;
    n.card = card;
    n.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480}, {1280, 720}}, false, {}},
                 {V4L2_PIX_FMT_MJPEG, {{1920, 1080}}, false, {}}};
    return n;
}

} // namespace pixmora::test
