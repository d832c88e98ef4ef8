/* Watches the X server for the first paint of a window, the same way for any
 * program: waits for a top-level window with the given title to be mapped,
 * then, on every damage to it, reads its pixels; the first frame that shows
 * text (mostly light pixels with some dark ones) is the first paint.
 *
 *   paint_watch TITLE TIMEOUT_MS [FRAME.ppm [QUIET_MS SETTLED.ppm]]
 *
 * Prints "ready" once it listens, then "mapped NS" and "painted NS" with
 * CLOCK_MONOTONIC nanoseconds (the clock Python's time.monotonic_ns reads).
 * Exit status 1 on timeout. With FRAME.ppm it also saves the frame it
 * counted as the first paint, to check what it saw ("-" saves none).
 *
 * With QUIET_MS it goes on watching after the first paint until the window
 * has not changed for QUIET_MS, and prints "settled NS": the time of the
 * frame from which the window stayed as it ended up, which is when the
 * screen was complete (its rows or its form in, its web fonts swapped in).
 * Frames are compared as 8x8-pixel blocks of mean brightness, so a blinking
 * caret or a spinner's tip does not count as a change; a changed row does.
 * SETTLED.ppm receives that frame ("-" for none). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static int titled(Display* d, Window w, const char* title) {
  char* name = NULL;
  int match = XFetchName(d, w, &name) && name && strcmp(name, title) == 0;
  if (name) XFree(name);
  return match;
}

static const char* frame_path;

static void save_frame(XImage* img, const char* path) {
  FILE* f = fopen(path, "wb");
  if (!f) return;
  fprintf(f, "P6\n%d %d\n255\n", img->width, img->height);
  for (int y = 0; y < img->height; ++y) {
    for (int x = 0; x < img->width; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
      fwrite(rgb, 1, 3, f);
    }
  }
  fclose(f);
}

static XImage* grab(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return NULL;
  return XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
}

static unsigned luma_at(XImage* img, int x, int y) {
  unsigned long p = img->bits_per_pixel == 32
                        ? ((unsigned int*)(img->data + (long)y * img->bytes_per_line))[x]
                        : XGetPixel(img, x, y);
  unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
  return (r * 299 + g * 587 + b * 114) / 1000;
}

/* Text on a page: mostly light pixels, and some dark ones. A blank frame,
 * or the black one a window may show before anything is drawn, is not. */
static int shows_text(XImage* img) {
  long light = 0, dark = 0;
  for (int y = 0; y < img->height; ++y) {
    for (int x = 0; x < img->width; ++x) {
      unsigned luma = luma_at(img, x, y);
      if (luma > 200)
        ++light;
      else if (luma < 128)
        ++dark;
    }
  }
  return light * 2 > (long)img->width * img->height && dark >= 20;
}

/* A frame in 8x8 blocks of mean brightness. */
enum { BLOCK = 8 };
typedef struct {
  int cols, rows;
  unsigned char* mean;
} Blocks;

static Blocks blocks_of(XImage* img) {
  Blocks b = {img->width / BLOCK, img->height / BLOCK, NULL};
  b.mean = calloc((size_t)(b.cols * b.rows) + 1, 1);
  for (int by = 0; by < b.rows; ++by) {
    for (int bx = 0; bx < b.cols; ++bx) {
      unsigned sum = 0;
      for (int y = by * BLOCK; y < (by + 1) * BLOCK; ++y)
        for (int x = bx * BLOCK; x < (bx + 1) * BLOCK; ++x) sum += luma_at(img, x, y);
      b.mean[by * b.cols + bx] = (unsigned char)(sum / (BLOCK * BLOCK));
    }
  }
  return b;
}

/* A changed screen, not a caret: more than 0.3% of the blocks moved by more
 * than a tenth of the brightness range (one text row is well over that). */
static int differs(const Blocks* a, const Blocks* b) {
  if (a->cols != b->cols || a->rows != b->rows) return 1;
  long n = (long)a->cols * a->rows, changed = 0;
  for (long i = 0; i < n; ++i)
    if (abs((int)a->mean[i] - (int)b->mean[i]) > 24) ++changed;
  return changed * 1000 > n * 3;
}

static int wanted(const char* path) {
  return path && strcmp(path, "-") != 0;
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4 && argc != 6) {
    fprintf(stderr, "usage: paint_watch TITLE TIMEOUT_MS [FRAME.ppm [QUIET_MS SETTLED.ppm]]\n");
    return 2;
  }
  if (argc >= 4) frame_path = argv[3];
  long long quiet_ns = argc == 6 ? atoll(argv[4]) * 1000000LL : 0;
  const char* settled_path = argc == 6 ? argv[5] : NULL;
  const char* title = argv[1];
  long long deadline = now_ns() + atoll(argv[2]) * 1000000LL;
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "paint_watch: cannot open the display\n");
    return 2;
  }
  int damage_event, damage_error;
  if (!XDamageQueryExtension(d, &damage_event, &damage_error)) {
    fprintf(stderr, "paint_watch: the X server has no DAMAGE extension\n");
    return 2;
  }
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);
  printf("ready\n");
  fflush(stdout);

  Window target = 0;
  int painted = 0;
  Blocks stable = {0, 0, NULL}; /* the frame the window has kept since */
  long long stable_ns = 0;
  XImage* stable_img = NULL;
  while (now_ns() < deadline) {
    if (painted && now_ns() - stable_ns >= quiet_ns) break;
    if (!XPending(d)) {
      struct pollfd pfd = {ConnectionNumber(d), POLLIN, 0};
      poll(&pfd, 1, 50);
      continue;
    }
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == MapNotify && !target && titled(d, ev.xmap.window, title)) {
      target = ev.xmap.window;
      printf("mapped %lld\n", now_ns());
      fflush(stdout);
      XDamageCreate(d, target, XDamageReportNonEmpty);
    } else if (target && ev.type == damage_event + XDamageNotify) {
      XDamageNotifyEvent* de = (XDamageNotifyEvent*)&ev;
      XDamageSubtract(d, de->damage, None, None);
    } else {
      continue;
    }
    XImage* img = grab(d, target);
    if (!img) continue;
    long long at = now_ns();
    if (!painted) {
      if (!shows_text(img)) {
        XDestroyImage(img);
        continue;
      }
      painted = 1;
      printf("painted %lld\n", at);
      fflush(stdout);
      if (wanted(frame_path)) save_frame(img, frame_path);
      if (!quiet_ns) {
        XDestroyImage(img);
        break;
      }
    }
    Blocks now = blocks_of(img);
    if (!stable.mean || differs(&now, &stable)) {
      free(stable.mean);
      stable = now;
      stable_ns = at;
      if (stable_img) XDestroyImage(stable_img);
      stable_img = img;
    } else {
      free(now.mean);
      XDestroyImage(img);
    }
  }
  if (!painted) {
    fprintf(stderr, "paint_watch: no paint of \"%s\" in time\n", title);
    return 1;
  }
  if (quiet_ns) {
    printf("settled %lld\n", stable_ns);
    fflush(stdout);
    if (stable_img && wanted(settled_path)) save_frame(stable_img, settled_path);
  }
  XCloseDisplay(d);
  return 0;
}
