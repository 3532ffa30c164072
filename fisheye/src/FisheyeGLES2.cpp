#include <GLES2/gl2.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "fisheye/FisheyeRenderer.h"

namespace fisheye {

namespace {

const char kVertex[] =
    "attribute vec4 a_vPosition;attribute vec2 a_vTexCoord;uniform mat4 u_mTransformMatrix;"
    "varying vec2 v_vTexCoord;"
    "void main(){gl_Position = u_mTransformMatrix * a_vPosition;v_vTexCoord = a_vTexCoord;}";

// Mesh types: the texel counts only inside the picture and within R + 1 pixels of the lens
// centre; outside, Y is 0 and U, V 0.5, which is black.
// Mesh types: the texel counts only inside the picture and within R + 1 pixels of the lens
// centre; outside, Y is 0 and U, V 0.5, which the colour matrix turns into opaque black.
const char kMeshMask[] =
    "precision mediump float;varying vec2 v_vTexCoord;uniform sampler2D u_sTexture0;"
    "uniform vec2 u_vInSize;uniform vec2 u_vCenter;"
    "float Valid(vec2 t){vec2 d = t * u_vInSize - u_vCenter;vec2 e = abs(t - 0.5);"
    "return (1.0 - step(1.0, dot(d, d))) * step(max(e.x, e.y), 0.5);}";
const char kMeshI420[] =
    "uniform sampler2D u_sTexture1;uniform sampler2D u_sTexture2;uniform mat4 u_mColorMatrix;"
    "void main(){vec4 yuv = vec4(texture2D(u_sTexture0, v_vTexCoord).r, texture2D(u_sTexture1, v_vTexCoord).r,"
    "texture2D(u_sTexture2, v_vTexCoord).r, 1.0);"
    "gl_FragColor = vec4((u_mColorMatrix * yuv).rgb * Valid(v_vTexCoord), 1.0);}";
const char kMeshRGBA[] =
    "void main(){gl_FragColor = texture2D(u_sTexture0, v_vTexCoord) * Valid(v_vTexCoord);}";

const char kBandCommon[] =
    "precision highp float;varying vec2 v_vTexCoord;uniform sampler2D u_sTexture0;"
    "uniform mat3 u_mat;uniform float u_fCamZ;uniform float u_fRatio;uniform vec2 u_vOAR;"
    "uniform vec3 u_vH;uniform float u_fValidH;"
    "vec2 GetSourcePoint(vec2 t){vec2 d = (2.0 * t - 1.0) * u_vOAR * u_fRatio;"
    "float a = dot(d, d);float c = u_fCamZ;"
    "float z = (a * c - sqrt(max(a - a * c + 1.0, 0.0))) / (a + 1.0);"
    "vec3 p = u_mat * vec3((c - z) * d, z);"
    "float theta = 1.570796327 - atan(p.y, p.x);"
    "float sigma = atan(p.z, sqrt(p.x * p.x + p.y * p.y));"
    "return vec2(mod(theta * 0.159154943, 1.0), ((sigma * 0.318309886 + 0.5) * u_vH.x - u_vH.y) / u_vH.z);}"
    "float IsValid(vec2 s){return step(abs(s.x - 0.5), 0.5) * step(0.0, s.y) * step(s.y, u_fValidH);}";
const char kBandI420[] =
    "uniform sampler2D u_sTexture1;uniform sampler2D u_sTexture2;uniform mat4 u_mColorMatrix;"
    "void main(){vec2 s = GetSourcePoint(v_vTexCoord);"
    "vec4 yuv = vec4(texture2D(u_sTexture0, s).r, texture2D(u_sTexture1, s).r, texture2D(u_sTexture2, s).r, 1.0);"
    "gl_FragColor = (u_mColorMatrix * yuv) * IsValid(s);}";
const char kBandRGBA[] =
    "void main(){vec2 s = GetSourcePoint(v_vTexCoord);gl_FragColor = texture2D(u_sTexture0, s) * IsValid(s);}";

// Two passes for the flat types. The lens mapping runs once per view change: the mesh (or
// the band's per-pixel mapping) writes each view pixel's source coordinate into a mapping
// texture of the view's size, 15 bits per axis (1/32767 of the picture, well under a
// pixel). Every frame then only looks the coordinate up and converts colour. The first
// texel byte >= 128 marks a pixel the geometry did not cover, the third one a pixel whose
// source lies outside the lens or the picture. The low byte's fraction is left to the
// colour buffer's rounding (at worst one step). Both passes need highp; without it the
// single pass stays.
const char kMapHead[] =
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\n#error no highp\n#endif\n";
const char kMapEncode[] =
    "vec4 Encode(vec2 t, float ok){vec2 q = clamp(t, 0.0, 1.0) * 32767.0;"
    "vec2 hi = floor(q * 0.00390625);vec2 lo = q - hi * 256.0;"
    "return vec4(hi.x, lo.x, hi.y + 128.0 * (1.0 - ok), lo.y) / 255.0;}";
const char kMapMesh[] =
    "varying vec2 v_vTexCoord;uniform vec2 u_vInSize;uniform vec2 u_vCenter;"
    "float Valid(vec2 t){vec2 d = t * u_vInSize - u_vCenter;vec2 e = abs(t - 0.5);"
    "return (1.0 - step(1.0, dot(d, d))) * step(max(e.x, e.y), 0.5);}"
    "void main(){gl_FragColor = Encode(v_vTexCoord, Valid(v_vTexCoord));}";
const char kMapBand[] =
    "void main(){vec2 s = GetSourcePoint(v_vTexCoord);gl_FragColor = Encode(s, IsValid(s));}";
// Where the GL renders into float textures, the band's map holds the coordinate itself (and
// whether it is valid, and 1 for covered): nothing to decode at every look-up, which is most
// of the look-up's cost on a software GL. The clear leaves (0, 0, 0, 0): not covered.
const char kMapBandFloat[] =
    "void main(){vec2 s = GetSourcePoint(v_vTexCoord);gl_FragColor = vec4(s, IsValid(s), 1.0);}";
const char kLookupVertex[] =
    "attribute vec4 a_vPosition;varying vec2 v_vTexCoord;"
    "void main(){gl_Position = vec4(a_vPosition.xy, 0.0, 1.0);v_vTexCoord = a_vPosition.xy * 0.5 + 0.5;}";
// The texel is turned back into whole bytes before decoding (software GLs convert bytes to
// floats only nearly exactly, enough to move the coordinate by a fraction of a pixel).
// covered 0: what the clear left (0, 0, 0, 0); valid 0: black, opaque for the mesh types'
// I420 picture as before, transparent otherwise.
// u_vShift: the band's longitude shift since the map was made and 1 (wrap round the
// picture), or (0, 0).
const char kLookupCommon[] =
    "varying vec2 v_vTexCoord;uniform sampler2D u_sTexture0;uniform sampler2D u_sMap;uniform vec2 u_vShift;"
    "void Lookup(out vec2 s, out float covered, out float valid){"
    "vec4 m = floor(texture2D(u_sMap, v_vTexCoord) * 255.0 + 0.5);"  // whole bytes: a GL may
    "covered = step(m.r, 127.5);valid = covered * step(m.b, 127.5);"     // convert only nearly
    "s = vec2(mod(m.r, 128.0) * 256.0 + m.g, mod(m.b, 128.0) * 256.0 + m.a) / 32767.0;"
    "s.x += u_vShift.x;s.x -= u_vShift.y * floor(s.x);}";
// The float map's look-up (the band's only: its shift always wraps round the picture). The
// map's sampler is highp: a GL may give a default (lowp) sampler's texels at lower precision.
const char kLookupFloatCommon[] =
    "varying vec2 v_vTexCoord;uniform sampler2D u_sTexture0;uniform highp sampler2D u_sMap;uniform vec2 u_vShift;"
    "void Lookup(out vec2 s, out float covered, out float valid){vec4 m = texture2D(u_sMap, v_vTexCoord);"
    "covered = m.a;valid = m.b;s = vec2(fract(m.r + u_vShift.x), m.g);}";
const char kLookupI420[] =
    "uniform sampler2D u_sTexture1;uniform sampler2D u_sTexture2;uniform mat4 u_mColorMatrix;"
    "uniform float u_fMeshAlpha;"
    "void main(){vec2 s;float covered, valid;Lookup(s, covered, valid);"
    "vec4 c = u_mColorMatrix * vec4(texture2D(u_sTexture0, s).r, texture2D(u_sTexture1, s).r,"
    "texture2D(u_sTexture2, s).r, 1.0);"
    "gl_FragColor = vec4(c.rgb * valid, mix(c.a * valid, covered, u_fMeshAlpha));}";
const char kLookupRGBA[] =
    "void main(){vec2 s;float covered, valid;Lookup(s, covered, valid);"
    "gl_FragColor = texture2D(u_sTexture0, s) * valid;}";

// The grid types' cheapest path: the mesh's per-vertex source coordinates go into a small
// float texture (one texel per grid vertex, refilled from the mesh at every view change),
// and one quad over the view rebuilds each pixel's coordinate as the rasteriser
// interpolates the mesh's triangles: the pixel's cell and place in it, then the plane of
// the cell's lower or upper triangle through its three corners (read unfiltered: a corner
// far off the picture must not leak into its neighbours). No dense geometry is drawn, so a
// view that moves every frame costs what a still one does. The panoramas' wrap and the
// strips of the double panorama are the same arithmetic on the pixel's place.
const char kGridCommon[] =
    "uniform sampler2D u_sTexture0;uniform sampler2D u_sGrid;uniform vec2 u_vInSize;uniform vec2 u_vCenter;"
    "uniform vec2 u_vViewOrigin;uniform vec2 u_vOrigins;uniform vec4 u_vLayout;"
    "float Valid(vec2 t){vec2 d = t * u_vInSize - u_vCenter;vec2 e = abs(t - 0.5);"
    "return (1.0 - step(1.0, dot(d, d))) * step(max(e.x, e.y), 0.5);}"
    // Texel (j, i) holds vertex (j, i) in rg and vertex (j + 1, i) in ba: two reads a pixel.
    "vec4 Corners(vec2 c){return texture2D(u_sGrid, (c + 0.5) / 60.0);}"
    // u_vLayout: strip height, strip count, one drawing's width, the drawings' whole width.
    "void Source(out vec2 s, out float covered){vec2 p = gl_FragCoord.xy - u_vViewOrigin;"
    "float k = floor(p.y / u_vLayout.x);float gx = p.x - (k < 0.5 ? u_vOrigins.x : u_vOrigins.y);"
    "covered = step(k, u_vLayout.y - 0.5) * step(0.0, gx) * step(gx, u_vLayout.w);"
    "vec2 g = vec2(fract(gx / u_vLayout.z), 1.0 - (p.y - k * u_vLayout.x) / u_vLayout.x) * 59.0;"
    "vec2 c = clamp(floor(g), 0.0, 58.0);vec2 f = g - c;"
    "vec4 lo = Corners(c);vec4 hi = Corners(c + vec2(0.0, 1.0));"
    "bool upper = f.x + f.y > 1.0;vec2 a = lo.ba;vec2 b = hi.rg;"
    "vec2 o = upper ? hi.ba : lo.rg;vec2 w = upper ? 1.0 - f.yx : f;"
    "s = o + w.x * (a - o) + w.y * (b - o);}";
const char kGridI420[] =
    "uniform sampler2D u_sTexture1;uniform sampler2D u_sTexture2;uniform mat4 u_mColorMatrix;"
    "void main(){vec2 s;float covered;Source(s, covered);"
    "vec4 c = u_mColorMatrix * vec4(texture2D(u_sTexture0, s).r, texture2D(u_sTexture1, s).r,"
    "texture2D(u_sTexture2, s).r, 1.0);"
    "gl_FragColor = vec4(c.rgb * Valid(s), 1.0) * covered;}";
const char kGridRGBA[] =
    "void main(){vec2 s;float covered;Source(s, covered);gl_FragColor = texture2D(u_sTexture0, s) * (Valid(s) * covered);}";

// Switched off by tests that compare the paths.
bool g_twoPass = true, g_gridLookup = true, g_floatMap = true;

struct Program {
    GLuint id = 0;
    GLint aPos = -1, aTex = -1, uTransform = -1, uColour = -1, uInSize = -1, uCenter = -1;
    GLint uMat = -1, uCamZ = -1, uRatio = -1, uOAR = -1, uH = -1, uValidH = -1, uMeshAlpha = -1;
    GLint uViewOrigin = -1, uOrigins = -1, uLayout = -1, uShift = -1;
};

struct MapKey {
    int type = -1, mount = -1, w = 0, h = 0, offset = 0, format = -1;
    float transform[16] = {};
    // The band's mapping but for its turn about the pole axis (a pan moves its picture sideways).
    float band[10] = {};
    bool operator==(const MapKey& o) const {
        return type == o.type && mount == o.mount && w == o.w && h == o.h && offset == o.offset &&
               format == o.format && std::memcmp(transform, o.transform, sizeof transform) == 0 &&
               std::memcmp(band, o.band, sizeof band) == 0;
    }
};

// The band's turn about the pole axis: its matrix is that turn after the tilt, so the turn
// only adds to the longitude (u_mat's first column is (cos, sin, 0) of it).
double BandTurn(const BandParams& b) { return std::atan2((double)b.mat[1], (double)b.mat[0]); }

struct GLState {
    GLuint program = 0;
    std::string source;
    int format = -1;
    int count = 1;
    GLuint tex[3] = {0, 0, 0};
    GLuint bound[3] = {0, 0, 0};
    GLint aPos = -1, aTex = -1, uTransform = -1, uColour = -1, uInSize = -1, uCenter = -1;
    GLint uMat = -1, uCamZ = -1, uRatio = -1, uOAR = -1, uH = -1, uValidH = -1;
    // The two-pass path: programs for the current type class and format, the mapping target.
    Program map, lookup;
    std::string mapSource;
    GLuint fbo = 0, mapTex = 0;
    MapKey mapKey, lastKey;
    double mapTurn = 0;  // the band's turn the map was made for
    // floatMap: the programs write and read a float map (the band where the GL can);
    // mapTexFloat: the map texture's storage is float; floatMapBroken: this GL cannot render
    // into a float texture (the byte map serves).
    bool floatMap = false, mapTexFloat = false, floatMapBroken = false;
    // mapCurrent: the map shows the view as it is (it changed in no frame since).
    bool mapValid = false, mapCurrent = false, twoPassBroken = false;
    // The grid look-up: its program, the per-vertex texture and the mesh it was filled from.
    Program grid;
    std::string gridSource;
    GLuint gridTex = 0;
    bool gridFilled = false, gridBroken = false;
    int gridType = -1, gridMount = -1;
    // Cells whose corners are far apart in the picture (rays behind the virtual camera get a
    // coordinate far off it): a shift of a fraction of a view pixel moves their source by
    // many picture pixels, so they are drawn with the mesh itself over the look-up.
    std::vector<uint16_t> wildCells;
    std::vector<float> gridTexels;
    int uploadedW = 0, uploadedH = 0, uploadedFormat = -1;
};

GLState& St(FisheyeRenderer& r) { return *static_cast<GLState*>(r.glState); }

GLuint Compile(GLenum type, const std::string& text) {
    GLuint s = glCreateShader(type);
    if (!s) return 0;
    const char* p = text.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Links a program; 0 when a shader does not compile or the program does not link.
GLuint Link(const std::string& vs, const std::string& fs) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs), f = v ? Compile(GL_FRAGMENT_SHADER, fs) : 0;
    if (!v || !f) {
        if (v) glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

void Locate(Program& p) {
    p.aPos = glGetAttribLocation(p.id, "a_vPosition");
    p.aTex = glGetAttribLocation(p.id, "a_vTexCoord");
    p.uTransform = glGetUniformLocation(p.id, "u_mTransformMatrix");
    p.uColour = glGetUniformLocation(p.id, "u_mColorMatrix");
    p.uInSize = glGetUniformLocation(p.id, "u_vInSize");
    p.uCenter = glGetUniformLocation(p.id, "u_vCenter");
    p.uMat = glGetUniformLocation(p.id, "u_mat");
    p.uCamZ = glGetUniformLocation(p.id, "u_fCamZ");
    p.uRatio = glGetUniformLocation(p.id, "u_fRatio");
    p.uOAR = glGetUniformLocation(p.id, "u_vOAR");
    p.uH = glGetUniformLocation(p.id, "u_vH");
    p.uValidH = glGetUniformLocation(p.id, "u_fValidH");
    p.uMeshAlpha = glGetUniformLocation(p.id, "u_fMeshAlpha");
    p.uViewOrigin = glGetUniformLocation(p.id, "u_vViewOrigin");
    p.uOrigins = glGetUniformLocation(p.id, "u_vOrigins");
    p.uLayout = glGetUniformLocation(p.id, "u_vLayout");
    p.uShift = glGetUniformLocation(p.id, "u_vShift");
}

bool HasExtension(const char* name) {
    const char* e = (const char*)glGetString(GL_EXTENSIONS);
    if (!e) return false;
    return (std::string(" ") + e + " ").find(std::string(" ") + name + " ") != std::string::npos;
}
// Float textures: what the grid look-up needs (read unfiltered).
bool HasFloatTextures() { return HasExtension("GL_OES_texture_float"); }
// Rendering into a float texture (sized RGBA32F, an ES 3 format): the band's float map.
bool HasFloatRendering() { return HasFloatTextures() && HasExtension("GL_EXT_color_buffer_float"); }
constexpr GLint kRGBA32F = 0x8814;

void DeleteProgram(Program& p) {
    if (p.id) glDeleteProgram(p.id);
    p = Program{};
}

// The types whose picture is flat in the view: a grid mesh or the band's per-pixel mapping.
bool TwoPassType(int type) { return (type >= 1 && type <= 5) || type == 7 || type == 8; }
bool GridType(int type) { return type >= 1 && type <= 5; }

constexpr int kMapUnit = 3;
constexpr int kGridUnit = 4;
constexpr int kG = FisheyeRenderer::kGrid;

class GLES2 : public IFisheyeGL {
public:
    int64_t Create(FisheyeRenderer& r) override {
        r.glState = new GLState();
        glEnable(GL_DEPTH_TEST);
        r.inFormat = 1;
        return SelectProgram(r);
    }

    int64_t SelectProgram(FisheyeRenderer& r) override {
        GLState& g = St(r);
        bool band = r.type == 7 || r.type == 8;
        int format = r.inFormat == 0 ? 0 : 1;
        std::string fs = band ? std::string(kBandCommon) + (format == 0 ? kBandI420 : kBandRGBA)
                              : std::string(kMeshMask) + (format == 0 ? kMeshI420 : kMeshRGBA);
        if (g.program && g.format == format && g.source == fs) return 0;
        if (g.program) glDeleteProgram(g.program);
        g.program = 0;
        g.source.clear();
        GLuint p = Link(kVertex, fs);
        if (!p) return FISHEYE_E_SHADER;
        g.count = format == 0 ? 3 : 1;
        GLint prev = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
        glUseProgram(p);
        const char* samplers[3] = {"u_sTexture0", "u_sTexture1", "u_sTexture2"};
        for (int i = g.count - 1; i >= 0; i--) {
            GLint loc = glGetUniformLocation(p, samplers[i]);
            if (loc < 0) {
                glUseProgram(prev);
                glDeleteProgram(p);
                return FISHEYE_E_INVALID_ARG;
            }
            glUniform1i(loc, i);
        }
        glUseProgram(prev);
        g.program = p;
        g.source = fs;
        g.format = format;
        g.aPos = glGetAttribLocation(p, "a_vPosition");
        g.aTex = glGetAttribLocation(p, "a_vTexCoord");
        g.uTransform = glGetUniformLocation(p, "u_mTransformMatrix");
        g.uColour = glGetUniformLocation(p, "u_mColorMatrix");
        g.uInSize = glGetUniformLocation(p, "u_vInSize");
        g.uCenter = glGetUniformLocation(p, "u_vCenter");
        g.uMat = glGetUniformLocation(p, "u_mat");
        g.uCamZ = glGetUniformLocation(p, "u_fCamZ");
        g.uRatio = glGetUniformLocation(p, "u_fRatio");
        g.uOAR = glGetUniformLocation(p, "u_vOAR");
        g.uH = glGetUniformLocation(p, "u_vH");
        g.uValidH = glGetUniformLocation(p, "u_fValidH");
        BuildTwoPass(g, band, format);
        return 0;
    }

    // The mapping and look-up programs for the type class and format; none when this GL
    // cannot build them (the single pass draws then).
    void BuildTwoPass(GLState& g, bool band, int format) {
        BuildGrid(g, band, format);
        const bool floatMap = g_floatMap && band && !g.floatMapBroken && HasFloatRendering();
        const std::string bandCommon = std::string(kBandCommon).substr(std::strlen("precision highp float;"));
        std::string mapFs = std::string(kMapHead) + (floatMap ? bandCommon + kMapBandFloat
                                                              : std::string(kMapEncode) +
                                                                    (band ? bandCommon + kMapBand : kMapMesh));
        std::string key = mapFs + (format == 0 ? "I420" : "RGBA");
        if (g.map.id && g.lookup.id && g.mapSource == key) return;
        DeleteProgram(g.map);
        DeleteProgram(g.lookup);
        g.mapSource.clear();
        g.mapValid = false;
        g.map.id = Link(kVertex, mapFs);
        g.lookup.id = g.map.id ? Link(kLookupVertex, std::string(kMapHead) +
                                                         (floatMap ? kLookupFloatCommon : kLookupCommon) +
                                                         (format == 0 ? kLookupI420 : kLookupRGBA))
                               : 0;
        g.floatMap = floatMap;
        if (!g.map.id || !g.lookup.id) {
            DeleteProgram(g.map);
            DeleteProgram(g.lookup);
            return;
        }
        Locate(g.map);
        Locate(g.lookup);
        GLint prev = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
        glUseProgram(g.lookup.id);
        const char* samplers[3] = {"u_sTexture0", "u_sTexture1", "u_sTexture2"};
        for (int i = 0; i < (format == 0 ? 3 : 1); i++) glUniform1i(glGetUniformLocation(g.lookup.id, samplers[i]), i);
        glUniform1i(glGetUniformLocation(g.lookup.id, "u_sMap"), kMapUnit);
        glUseProgram(prev);
        g.mapSource = key;
    }

    void BuildGrid(GLState& g, bool band, int format) {
        if (band || g.gridBroken) return;
        std::string key = format == 0 ? "I420" : "RGBA";
        if (g.grid.id && g.gridSource == key) return;
        DeleteProgram(g.grid);
        g.gridSource.clear();
        g.gridFilled = false;
        if (!HasFloatTextures()) {
            g.gridBroken = true;
            return;
        }
        g.grid.id = Link(kLookupVertex, std::string(kMapHead) + kGridCommon + (format == 0 ? kGridI420 : kGridRGBA));
        if (!g.grid.id) {
            g.gridBroken = true;
            return;
        }
        Locate(g.grid);
        GLint prev = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
        glUseProgram(g.grid.id);
        const char* samplers[3] = {"u_sTexture0", "u_sTexture1", "u_sTexture2"};
        for (int i = 0; i < (format == 0 ? 3 : 1); i++) glUniform1i(glGetUniformLocation(g.grid.id, samplers[i]), i);
        glUniform1i(glGetUniformLocation(g.grid.id, "u_sGrid"), kGridUnit);
        glUseProgram(prev);
        g.gridSource = key;
    }

    // The mesh's source coordinates, one texel per vertex with its right-hand neighbour's.
    // False when the texture cannot be made.
    bool FillGrid(FisheyeRenderer& r, GLState& g) {
        if (!g.gridTex) {
            glGenTextures(1, &g.gridTex);
            if (!g.gridTex) return false;
            glBindTexture(GL_TEXTURE_2D, g.gridTex);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        } else {
            glBindTexture(GL_TEXTURE_2D, g.gridTex);
        }
        while (glGetError() != GL_NO_ERROR) {
        }
        // gridTex is vertex-ordered (row i, column j).
        const float* uv = r.gridTex.data();
        g.wildCells.clear();
        for (int i = 0; i + 1 < kG; i++)
            for (int j = 0; j + 1 < kG; j++) {
                const int c = i * kG + j, corners[4] = {c, c + 1, c + kG, c + kG + 1};
                // Wild: corners far apart, and some of the cell may land inside the picture
                // (a cell wholly beside it is black both ways).
                bool far = false, touches = true;
                for (int a = 0; a < 2; a++) {
                    float lo = uv[2 * c + a], hi = lo;
                    for (int k : corners) {
                        lo = std::min(lo, uv[2 * k + a]);
                        hi = std::max(hi, uv[2 * k + a]);
                    }
                    far = far || !(hi - lo <= 2.0f);
                    touches = touches && !(hi < 0.0f || lo > 1.0f);
                }
                const bool wild = far && touches;
                if (wild) {
                    const uint16_t* tri = &r.gridIndex[(size_t)(i * (kG - 1) + j) * 6];
                    g.wildCells.insert(g.wildCells.end(), tri, tri + 6);
                }
            }
        g.gridTexels.resize((size_t)kG * kG * 4);
        for (int i = 0; i < kG; i++)
            for (int j = 0; j < kG; j++) {
                size_t k = (size_t)i * kG + j, n = j + 1 < kG ? k + 1 : k;
                float* t = &g.gridTexels[4 * k];
                t[0] = uv[2 * k];
                t[1] = uv[2 * k + 1];
                t[2] = uv[2 * n];
                t[3] = uv[2 * n + 1];
            }
        if (g.gridFilled)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kG, kG, GL_RGBA, GL_FLOAT, g.gridTexels.data());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kG, kG, 0, GL_RGBA, GL_FLOAT, g.gridTexels.data());
        g.gridFilled = glGetError() == GL_NO_ERROR;
        return g.gridFilled;
    }

    // Where the mesh lands in the view, as the look-up reads it (see DrawGeometry).
    static void GridLayout(const FisheyeRenderer& r, float origins[2], float layout[4]) {
        float w = (float)r.vpW, h = (float)r.vpH;
        origins[0] = origins[1] = 0;
        layout[0] = h;
        layout[1] = 1;
        layout[2] = layout[3] = w;
        if ((r.type != 2 && r.type != 3) || r.mount == 0) return;
        int x = -r.offsetPixels;  // the first drawing's left edge, from the view's
        if (r.type == 2) {
            origins[0] = origins[1] = (float)x;
            layout[3] = x != 0 ? 2 * w : w;
            return;
        }
        int strips[2] = {r.mount == 2 ? x - r.vpW : x, r.mount == 2 ? x : x - r.vpW};
        origins[0] = (float)strips[0];
        origins[1] = (float)strips[1];
        layout[0] = (float)(r.vpH / 2);
        layout[1] = r.vpH / 2 > 0 ? 2.0f : 0.0f;
        layout[2] = 2 * w;
        // Each strip is drawn twice unless it starts at the view's edge; only the first
        // strip's rule can be given here, so both use the wider span when either repeats.
        layout[3] = (strips[0] != 0 || strips[1] != 0) ? 4 * w : 2 * w;
        if (layout[0] <= 0) layout[0] = 1;
    }

    int64_t Upload(FisheyeRenderer& r) override {
        GLState& g = St(r);
        int count = r.inFormat == 0 ? 3 : 1;
        GLint prevTex = 0, prevAlign = 4;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevTex);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &prevAlign);
        for (int i = 0; i < count; i++) {
            if (g.tex[i]) continue;
            glGenTextures(1, &g.tex[i]);
            glBindTexture(GL_TEXTURE_2D, g.tex[i]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        if (r.inBuffer && r.inW > 0 && r.inH > 0) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            int W = r.inW, H = r.inH;
            const unsigned char* b = r.inBuffer;
            // The same size and format as before: replace the pixels, keep the storage.
            bool same = g.uploadedW == W && g.uploadedH == H && g.uploadedFormat == r.inFormat;
            if (r.inFormat == 0) {
                const unsigned char* planes[3] = {b, b + (size_t)W * H, b + (size_t)W * H * 5 / 4};
                int sizes[3][2] = {{W, H}, {W / 2, H / 2}, {W / 2, H / 2}};
                for (int i = 0; i < 3; i++) {
                    glBindTexture(GL_TEXTURE_2D, g.tex[i]);
                    if (same)
                        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sizes[i][0], sizes[i][1], GL_LUMINANCE,
                                        GL_UNSIGNED_BYTE, planes[i]);
                    else
                        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, sizes[i][0], sizes[i][1], 0,
                                     GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[i]);
                }
            } else {
                glBindTexture(GL_TEXTURE_2D, g.tex[0]);
                if (same)
                    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, b);
                else
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, b);
            }
            g.uploadedW = W;
            g.uploadedH = H;
            g.uploadedFormat = r.inFormat;
        }
        for (int i = 0; i < 3; i++) g.bound[i] = g.tex[i];
        glPixelStorei(GL_UNPACK_ALIGNMENT, prevAlign);
        glBindTexture(GL_TEXTURE_2D, prevTex);
        return 0;
    }

    static void DrawMesh(GLint aPos, GLint aTex, const float* pos, const float* tex, const uint16_t* idx,
                         int count) {
        glVertexAttribPointer(aPos, 3, GL_FLOAT, GL_FALSE, 0, pos);
        glVertexAttribPointer(aTex, 2, GL_FLOAT, GL_FALSE, 0, tex);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, idx);
    }

    // The type's geometry into the view whose lower left corner is (ox, oy).
    // cells: only these triangles of the grid (the grid types), instead of all of them.
    static void DrawGeometry(FisheyeRenderer& r, GLint aPos, GLint aTex, int ox, int oy,
                             const std::vector<uint16_t>* cells = nullptr) {
        glEnableVertexAttribArray(aPos);
        glEnableVertexAttribArray(aTex);
        const int gridCount = cells ? (int)cells->size() : FisheyeRenderer::kGridIndices;
        const float* gp = r.gridPos.data();
        const float* gt = r.gridTex.data();
        const uint16_t* gi = cells ? cells->data() : r.gridIndex.data();
        switch (r.type) {
        case 0:
        case 7:
        case 8:
            DrawMesh(aPos, aTex, r.quadPos, r.quadTex, r.quadIndex, 6);
            break;
        case 2:
        case 3:
            if (r.mount == 0) {
                DrawMesh(aPos, aTex, gp, gt, gi, gridCount);
            } else if (r.type == 2) {
                int x = ox - r.offsetPixels;
                glViewport(x, oy, r.vpW, r.vpH);
                DrawMesh(aPos, aTex, gp, gt, gi, gridCount);
                if (x != ox) {
                    glViewport(x + r.vpW, oy, r.vpW, r.vpH);
                    DrawMesh(aPos, aTex, gp, gt, gi, gridCount);
                }
                glViewport(ox, oy, r.vpW, r.vpH);
            } else {
                int x = ox - r.offsetPixels, w = r.vpW, h = r.vpH;
                int strips[2][2] = {{r.mount == 2 ? x - w : x, oy}, {r.mount == 2 ? x : x - w, oy + h / 2}};
                for (auto& s : strips) {
                    glViewport(s[0], s[1], 2 * w, h / 2);
                    DrawMesh(aPos, aTex, gp, gt, gi, gridCount);
                    if (s[0] != ox) {
                        glViewport(s[0] + 2 * w, s[1], 2 * w, h / 2);
                        DrawMesh(aPos, aTex, gp, gt, gi, gridCount);
                    }
                }
                glViewport(ox, oy, r.vpW, r.vpH);
            }
            break;
        case 6:
            if (r.flatDisc)
                DrawMesh(aPos, aTex, r.quadPos, r.discTex, r.quadIndex, 6);
            else
                DrawMesh(aPos, aTex, r.hemiPos.data(), r.hemiTex.data(), r.hemiIndex.data(),
                         FisheyeRenderer::kHemiIndices);
            break;
        default:  // 1, 4, 5
            DrawMesh(aPos, aTex, gp, gt, gi, gridCount);
            break;
        }
        glDisableVertexAttribArray(aPos);
        glDisableVertexAttribArray(aTex);
    }

    static void SetMappingUniforms(const FisheyeRenderer& r, GLint uTransform, GLint uInSize, GLint uCenter,
                                   GLint uMat, GLint uCamZ, GLint uRatio, GLint uOAR, GLint uH, GLint uValidH) {
        glUniformMatrix4fv(uTransform, 1, GL_FALSE, r.type == 6 ? r.mvp6 : r.transform);
        if (uInSize >= 0) glUniform2fv(uInSize, 1, r.maskInSize);
        if (uCenter >= 0) glUniform2fv(uCenter, 1, r.maskCenter);
        if (uMat >= 0) {
            glUniformMatrix3fv(uMat, 1, GL_FALSE, r.band.mat);
            glUniform1f(uCamZ, r.band.camZ);
            glUniform1f(uRatio, r.band.ratio);
            glUniform2fv(uOAR, 1, r.band.oar);
            glUniform3fv(uH, 1, r.band.vH);
            glUniform1f(uValidH, r.band.validH);
        }
    }

    // Writes the view's source coordinates into the mapping texture. False when this GL
    // cannot render into it (the single pass draws from then on).
    bool BuildMap(FisheyeRenderer& r, GLState& g, GLint callerFbo) {
        if (!g.fbo) glGenFramebuffers(1, &g.fbo);
        if (!g.mapTex) glGenTextures(1, &g.mapTex);
        if (!g.fbo || !g.mapTex) return false;
        glActiveTexture(GL_TEXTURE0 + kMapUnit);
        glBindTexture(GL_TEXTURE_2D, g.mapTex);
        auto attach = [&]() {
            if (g.mapKey.w != r.vpW || g.mapKey.h != r.vpH || !g.mapValid || g.mapTexFloat != g.floatMap) {
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                glTexImage2D(GL_TEXTURE_2D, 0, g.floatMap ? kRGBA32F : GL_RGBA, r.vpW, r.vpH, 0, GL_RGBA,
                             g.floatMap ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
                g.mapTexFloat = g.floatMap;
            }
            glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.mapTex, 0);
            return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        };
        bool ok = attach();
        if (!ok && g.floatMap) {
            // No rendering into float textures here: the byte map from now on.
            g.floatMapBroken = true;
            while (glGetError() != GL_NO_ERROR) {
            }
            glBindFramebuffer(GL_FRAMEBUFFER, callerFbo);
            BuildTwoPass(g, true, g.format);
            if (!g.map.id || !g.lookup.id) return false;
            glActiveTexture(GL_TEXTURE0 + kMapUnit);
            glBindTexture(GL_TEXTURE_2D, g.mapTex);
            ok = attach();
        }
        if (ok) {
            glViewport(0, 0, r.vpW, r.vpH);
            glScissor(0, 0, r.vpW, r.vpH);
            if (g.floatMap) glClearColor(0, 0, 0, 0);  // not covered
            else glClearColor(1, 1, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glUseProgram(g.map.id);
            const Program& m = g.map;
            SetMappingUniforms(r, m.uTransform, m.uInSize, m.uCenter, m.uMat, m.uCamZ, m.uRatio, m.uOAR, m.uH,
                               m.uValidH);
            DrawGeometry(r, m.aPos, m.aTex, 0, 0);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, callerFbo);
        return ok;
    }

    int64_t Draw(FisheyeRenderer& r) override {
        GLState& g = St(r);
        if (!g.program) return FISHEYE_E_SHADER;
        // What the caller had, to give back.
        GLint unit = 0, texBinding = 0, viewport[4], scissorBox[4], program = 0, arrayBuf = 0, elemBuf = 0;
        GLint fbo = 0, mapUnitBinding = 0;
        GLfloat clear[4];
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texBinding);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuf);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elemBuf);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        bool scissorWasOn = glIsEnabled(GL_SCISSOR_TEST);
        if (!scissorWasOn) glEnable(GL_SCISSOR_TEST);

        Upload(r);  // the caller may have new pixels in the same buffer
        bool rebuilt = r.meshDirty;
        FisheyeMesh_Rebuild(r);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

        bool grid = g_twoPass && g_gridLookup && !g.gridBroken && g.grid.id && GridType(r.type) && r.vpW > 0 &&
                    r.vpH > 0;
        if (grid && (rebuilt || !g.gridFilled || g.gridType != r.type || g.gridMount != r.mount)) {
            glActiveTexture(GL_TEXTURE0 + kGridUnit);
            GLint prevGrid = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevGrid);
            if (!FillGrid(r, g)) {
                g.gridBroken = true;
                grid = false;
            }
            g.gridType = r.type;
            g.gridMount = r.mount;
            glBindTexture(GL_TEXTURE_2D, prevGrid);
        }
        bool twoPass = !grid && g_twoPass && !g.twoPassBroken && g.map.id && g.lookup.id && TwoPassType(r.type) &&
                       r.vpW > 0 && r.vpH > 0;
        bool depthWasOn = false, blendWasOn = false, ditherWasOn = false;
        if (twoPass) {
            glActiveTexture(GL_TEXTURE0 + kMapUnit);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &mapUnitBinding);
            depthWasOn = glIsEnabled(GL_DEPTH_TEST);
            blendWasOn = glIsEnabled(GL_BLEND);
            ditherWasOn = glIsEnabled(GL_DITHER);
            MapKey key;
            key.type = r.type;
            key.mount = r.mount;
            key.w = r.vpW;
            key.h = r.vpH;
            key.offset = r.offsetPixels;
            key.format = g.format;
            std::memcpy(key.transform, r.transform, sizeof key.transform);
            const bool band = r.type == 7 || r.type == 8;
            if (band) {
                const BandParams& b = r.band;
                const float shape[10] = {b.mat[5], b.mat[8], b.camZ, b.ratio, b.oar[0],
                                         b.oar[1], b.vH[0], b.vH[1], b.vH[2], b.validH};
                std::memcpy(key.band, shape, sizeof key.band);
            }
            // A view that changes every frame (a drag) costs less drawn directly than mapped
            // and looked up: the map is made once the view holds still for a frame. A pan
            // of the band keeps its map, looked up shifted sideways.
            const bool changed = (rebuilt && !band) || !(key == g.lastKey);
            g.lastKey = key;
            if (changed) {
                g.mapCurrent = false;
                twoPass = false;
            } else if (!g.mapCurrent || !g.mapValid || !(key == g.mapKey)) {
                // The map holds coordinates: no blending, dithering or depth may touch them.
                glDisable(GL_DEPTH_TEST);
                glDisable(GL_BLEND);
                glDisable(GL_DITHER);
                g.mapValid = BuildMap(r, g, fbo);
                g.mapKey = key;
                g.mapTurn = BandTurn(r.band);
                g.mapCurrent = g.mapValid;
                if (!g.mapValid) {
                    g.twoPassBroken = true;
                    twoPass = false;
                }
                if (blendWasOn) glEnable(GL_BLEND);
                if (ditherWasOn) glEnable(GL_DITHER);
            }
        }

        glScissor(r.vpX, r.vpY, r.vpW, r.vpH);
        glViewport(r.vpX, r.vpY, r.vpW, r.vpH);
        // The look-up writes every pixel of the view, what the geometry misses as (0, 0, 0, 0),
        // and tests no depth: no clear needed.
        if (!twoPass && !grid) {
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        for (int i = 0; i < g.count; i++) {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, g.bound[i]);
        }
        const float* colour = r.colour;
        if (grid) {
            // Every pixel of the view is written (what the mesh misses as (0, 0, 0, 0)), no
            // depth is tested: no clear needed.
            bool depthOn = glIsEnabled(GL_DEPTH_TEST);
            glDisable(GL_DEPTH_TEST);
            glActiveTexture(GL_TEXTURE0 + kGridUnit);
            GLint prevGrid = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevGrid);
            glBindTexture(GL_TEXTURE_2D, g.gridTex);
            const Program& l = g.grid;
            glUseProgram(l.id);
            if (l.uColour >= 0) glUniformMatrix4fv(l.uColour, 1, GL_FALSE, colour);
            if (l.uInSize >= 0) glUniform2fv(l.uInSize, 1, r.maskInSize);
            if (l.uCenter >= 0) glUniform2fv(l.uCenter, 1, r.maskCenter);
            float origins[2], layout[4];
            GridLayout(r, origins, layout);
            glUniform2f(l.uViewOrigin, (float)r.vpX, (float)r.vpY);
            glUniform2fv(l.uOrigins, 1, origins);
            glUniform4fv(l.uLayout, 1, layout);
            glEnableVertexAttribArray(l.aPos);
            glVertexAttribPointer(l.aPos, 3, GL_FLOAT, GL_FALSE, 0, r.quadPos);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, r.quadIndex);
            glDisableVertexAttribArray(l.aPos);
            glBindTexture(GL_TEXTURE_2D, prevGrid);
            if (!g.wildCells.empty()) {
                glUseProgram(g.program);
                if (g.uColour >= 0) glUniformMatrix4fv(g.uColour, 1, GL_FALSE, colour);
                SetMappingUniforms(r, g.uTransform, g.uInSize, g.uCenter, g.uMat, g.uCamZ, g.uRatio, g.uOAR, g.uH,
                                   g.uValidH);
                DrawGeometry(r, g.aPos, g.aTex, r.vpX, r.vpY, &g.wildCells);
            }
            if (depthOn) glEnable(GL_DEPTH_TEST);
        } else if (twoPass) {
            glDisable(GL_DEPTH_TEST);
            glActiveTexture(GL_TEXTURE0 + kMapUnit);
            glBindTexture(GL_TEXTURE_2D, g.mapTex);
            const Program& l = g.lookup;
            glUseProgram(l.id);
            if (l.uColour >= 0) glUniformMatrix4fv(l.uColour, 1, GL_FALSE, colour);
            const bool band = r.type == 7 || r.type == 8;
            if (l.uMeshAlpha >= 0) glUniform1f(l.uMeshAlpha, band ? 0.0f : 1.0f);
            if (l.uShift >= 0) {
                // theta = pi / 2 - (the longitude before the turn) - turn.
                double shift = band ? -(BandTurn(r.band) - g.mapTurn) * 0.159154943 : 0;
                glUniform2f(l.uShift, (float)(shift - std::floor(shift)), band ? 1.0f : 0.0f);
            }
            glEnableVertexAttribArray(l.aPos);
            glVertexAttribPointer(l.aPos, 3, GL_FLOAT, GL_FALSE, 0, r.quadPos);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, r.quadIndex);
            glDisableVertexAttribArray(l.aPos);
            glBindTexture(GL_TEXTURE_2D, mapUnitBinding);
            if (depthWasOn) glEnable(GL_DEPTH_TEST);
        } else {
            glUseProgram(g.program);
            if (g.uColour >= 0) glUniformMatrix4fv(g.uColour, 1, GL_FALSE, colour);
            SetMappingUniforms(r, g.uTransform, g.uInSize, g.uCenter, g.uMat, g.uCamZ, g.uRatio, g.uOAR, g.uH,
                               g.uValidH);
            DrawGeometry(r, g.aPos, g.aTex, r.vpX, r.vpY);
        }

        glUseProgram(program);
        glBindBuffer(GL_ARRAY_BUFFER, arrayBuf);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elemBuf);
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, texBinding);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        if (!scissorWasOn) glDisable(GL_SCISSOR_TEST);
        return 0;
    }

    void Destroy(FisheyeRenderer& r) override {
        if (!r.glState) return;
        GLState& g = St(r);
        if (g.program) glDeleteProgram(g.program);
        DeleteProgram(g.map);
        DeleteProgram(g.lookup);
        DeleteProgram(g.grid);
        if (g.gridTex) glDeleteTextures(1, &g.gridTex);
        if (g.fbo) glDeleteFramebuffers(1, &g.fbo);
        if (g.mapTex) glDeleteTextures(1, &g.mapTex);
        for (GLuint& t : g.tex)
            if (t) glDeleteTextures(1, &t);
        delete &g;
        r.glState = nullptr;
    }
};

} // namespace

IFisheyeGL* NewFisheyeGLES2() { return new GLES2(); }

void FisheyeGLES2_SetTwoPass(bool on) { g_twoPass = on; }

void FisheyeGLES2_SetGridLookup(bool on) { g_gridLookup = on; }

void FisheyeGLES2_SetFloatMap(bool on) { g_floatMap = on; }

} // namespace fisheye
