/*
 * Bridges the untyped callbacks of QSGMaterialShader to shaders written against one state struct.
 * Qt calls initialize() once the program is linked; it finds the two standard uniforms and then
 * lets the derived class resolve its own. For drawing, the override of updateState() sets the
 * uniforms that changed and passes the typed state on.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QOpenGLShaderProgram>
#include <QSGMaterialShader>
#include <QSGSimpleMaterial>

#include <vector>

// A scene-graph material shader over one typed state: it sets the standard
// matrix and opacity uniforms and hands the state of each new material to
// the typed updateState. Derived shaders name their vertex attributes and
// resolve their own uniforms. Runs on the render thread.
template <typename State>
class ZemvoSimpleMaterialShader : public QSGMaterialShader
{
public:
    using QSGMaterialShader::updateState;

    virtual void updateState(const State *newState) = 0;
    virtual void resolveUniforms() {}
    virtual QList<QByteArray> attributes() const = 0;

    void updateState(const RenderState &state, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        if (state.isMatrixDirty())
            program()->setUniformValue(matrixLocation, state.combinedMatrix());
        if (state.isOpacityDirty() && opacityLocation >= 0)
            program()->setUniformValue(opacityLocation, state.opacity());
// The cast is unchecked: a material used with this shader must be a QSGSimpleMaterial of the same
// State.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
        updateState(static_cast<QSGSimpleMaterial<State> *>(newMaterial)->state());
QT_WARNING_POP
    }

    char const *const *attributeNames() const override
    {
        // Built on the first call and then kept, because Qt receives raw pointers into
        // packedNames.
        if (namePointers.empty()) {
            const QList<QByteArray> names = attributes();
            for (const QByteArray &name : names)
                packedNames += name + '\0';
            // Pointers are taken only after all names are packed, as appending can move the
            // buffer. Names "pos" and "uv" get offsets 0 and 4, each ending in a zero byte.
            qsizetype offset = 0;
            for (const QByteArray &name : names) {
                namePointers.push_back(packedNames.constData() + offset);
                offset += name.size() + 1;
            }
            namePointers.push_back(nullptr);
        }
        return namePointers.data();
    }

protected:
    void initialize() override
    {
        QSGMaterialShader::initialize();
        matrixLocation = program()->uniformLocation("qt_Matrix");
        // A uniform that is declared but unused may be dropped by the GLSL compiler and then also
        // ends here.
        if (matrixLocation < 0)
            qFatal("ZemvoSimpleMaterialShader does not implement 'uniform highp mat4 %s;' in its vertex shader",
                   "qt_Matrix");
        opacityLocation = program()->uniformLocation("qt_Opacity");
        if (opacityLocation < 0)
            qFatal("ZemvoSimpleMaterialShader does not implement 'uniform lowp float %s' in its fragment shader",
                   "qt_Opacity");
        resolveUniforms();
    }

private:
    mutable QByteArray packedNames;
    mutable std::vector<const char *> namePointers;
    int matrixLocation = -1;
    int opacityLocation = -1;
};
