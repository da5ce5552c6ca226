/*
 * Draws planar YUV video in the scene graph, with one single-channel texture per plane and the
 * conversion to RGB in the fragment shader. createMaterial ties the shared planes to a material,
 * and initialize creates the textures once the program is linked. updateState then uploads the
 * current planes under their mutex. In the conversion a luma byte of 235 gives 1.1643 * (0.9216 -
 * 0.0625), about 1.0, and 16 gives about 0.
 */
#include "YUVShader.h"

#include "CallWindowLog.h"

#include <QOpenGLContext>

namespace {

const char vertexSource[] =
    "uniform lowp mat4 qt_Matrix;"
    "attribute vec4 vertexIn;"
    "attribute vec2 textureIn;"
    "varying vec2 textureOut;"
    "void main(void){    gl_Position = qt_Matrix * vertexIn;    textureOut = textureIn;}";

// BT.601, limited range: luma 16..235, chroma 16..240 around 128.
const char fragmentBody[] =
    "float r, g, b, y, u, v;\n"
    "varying vec2 textureOut;\n"
    "uniform sampler2D tex_y;\n"
    "uniform sampler2D tex_u;\n"
    "uniform sampler2D tex_v;\n"
    "uniform lowp float qt_Opacity;\n"
    "void main(void)\n"
    "{\n"
    "    y = texture2D(tex_y, textureOut).r;\n"
    "    u = texture2D(tex_u, textureOut).r - 0.5;\n"
    "    v = texture2D(tex_v, textureOut).r - 0.5;\n"
    "    y = 1.1643 * (y - 0.0625);\n"
    "    r = y + 1.5958 * v;\n"
    "    g = y - 0.39173 * u - 0.81290 * v;\n"
    "    b = y + 2.017 * u;\n"
    "    gl_FragColor = vec4(r, g, b, 1.0) * qt_Opacity;\n"
    "}\n";

#ifndef GL_UNPACK_ROW_LENGTH
// OpenGL ES 2 headers can lack this name and GL_RED, which the uploads use.
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif
#ifndef GL_RED
#define GL_RED 0x1903
#endif

} // namespace

YUVShader::~YUVShader()
{
    // Deleting textures needs a current context, and gl is set in initialize, which may have
    // returned early.
    if (gl && textures[0] && QOpenGLContext::currentContext())
        gl->glDeleteTextures(3, textures);
}

QSGMaterialShader *YUVShader::create()
{
    return new YUVShader;
}

QSGMaterial *YUVShader::createMaterial(const std::shared_ptr<YuvPlanes> &planes)
{
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    return new QSGSimpleMaterial<YUVShaderState>(YUVShaderState{planes}, &YUVShader::create);
QT_WARNING_POP
}

const char *YUVShader::vertexShader() const
{
    return vertexSource;
}

const char *YUVShader::fragmentShader() const
{
    // Built on first use, because the choice needs the current context: OpenGL ES has no default
    // float precision in fragment shaders. The member keeps the text alive for the returned
    // pointer.
    if (fragmentSource.isEmpty()) {
        const QOpenGLContext *context = QOpenGLContext::currentContext();
        if (context && context->isOpenGLES()) {
            qCDebug(lcCallWindow) << "YUVShader: OpenGLES";
            fragmentSource = "precision lowp float;\n";
        }
        fragmentSource += fragmentBody;
    }
    return fragmentSource.constData();
}

QList<QByteArray> YUVShader::attributes() const
{
    // The order gives the attribute positions, vertex position first and texture coordinate
    // second, and the names must match those in the vertex shader.
    return {QByteArrayLiteral("vertexIn"), QByteArrayLiteral("textureIn")};
}

void YUVShader::resolveUniforms()
{
    texYLocation = program()->uniformLocation("tex_y");
    texULocation = program()->uniformLocation("tex_u");
    texVLocation = program()->uniformLocation("tex_v");
}

void YUVShader::initialize()
{
    // On a failed link gl stays unset, and updateState then does nothing.
    if (!program()->isLinked())
        return;
    ZemvoSimpleMaterialShader<YUVShaderState>::initialize();
    gl = QOpenGLContext::currentContext()->functions();
    program()->bind();
    gl->glGenTextures(3, textures);
}

void YUVShader::updateState(const YUVShaderState *state)
{
    if (!gl || !state || !state->planes)
        return;
    // Held through all three uploads, because glTexImage2D reads the plane memory during the call;
    // once it returns, GL has its own copy.
    QMutexLocker lock(&state->planes->mutex());
    const YuvPlanes::Upload upload = state->planes->uploadLocked();
    if (!upload.valid)
        return;
    // Rows are packed at their stride: byte alignment, so that a stride
    // that is not a multiple of 4 is not rounded up past the plane.
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Going from unit 2 down to 0 leaves texture unit 0 active for the drawing that follows.
    uploadPlane(2, texVLocation, upload.v);
    uploadPlane(1, texULocation, upload.u);
    uploadPlane(0, texYLocation, upload.y);
    // Pixel store settings belong to the context, so both return to GL's defaults, 0 and 4, or
    // later texture uploads by other code would read their rows wrongly.
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void YUVShader::uploadPlane(int unit, int sampler, const YuvPlanes::Plane &plane)
{
    gl->glActiveTexture(GL_TEXTURE0 + unit);
    gl->glBindTexture(GL_TEXTURE_2D, textures[unit]);
    // The row length counts pixels, which are one byte each here, so the stride fits as it is:
    // with width 638 and stride 640, GL skips 2 bytes after each row.
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, plane.stride);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, plane.width, plane.rows, 0, GL_RED, GL_UNSIGNED_BYTE, plane.data);
    program()->setUniformValue(sampler, unit);
    // The default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and not sample properly.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps the opposite edge from bleeding in, and OpenGL ES 2 needs it for sizes that
    // are not powers of two.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}
