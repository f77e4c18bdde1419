/*
 * Compiles every stage, links them only when all of them compiled, and always deletes the shader
 * objects afterwards. It returns the program name, or 0 when any step fails.
 */
#include "EffectGLProgram.h"

#include "EffectGLResolve.h"

#include <vector>

bool EffectGLProgram::Resolve(bef_effect_ai_gl_resolver gles) {
    bool ok = effectgl::Take(gles, "glCreateShader", m_createShader);
    ok &= effectgl::Take(gles, "glShaderSource", m_shaderSource);
    ok &= effectgl::Take(gles, "glCompileShader", m_compileShader);
    ok &= effectgl::Take(gles, "glGetShaderiv", m_getShaderiv);
    ok &= effectgl::Take(gles, "glDeleteShader", m_deleteShader);
    ok &= effectgl::Take(gles, "glCreateProgram", m_createProgram);
    ok &= effectgl::Take(gles, "glAttachShader", m_attachShader);
    ok &= effectgl::Take(gles, "glLinkProgram", m_linkProgram);
    ok &= effectgl::Take(gles, "glGetProgramiv", m_getProgramiv);
    ok &= effectgl::Take(gles, "glDeleteProgram", m_deleteProgram);
    return ok;
}

GLuint EffectGLProgram::Link(std::initializer_list<Stage> stages) const {
    std::vector<GLuint> shaders;
    bool compiled = true;
    for (const Stage &stage : stages) {
        // Every stage is created even after an earlier one fails, so that each shader made is
        // deleted below.
        const GLuint shader = m_createShader(stage.first);
        m_shaderSource(shader, 1, &stage.second, nullptr);
        m_compileShader(shader);
        GLint ok = GL_FALSE;
        m_getShaderiv(shader, GL_COMPILE_STATUS, &ok);
        compiled &= shader != 0 && ok == GL_TRUE;
        shaders.push_back(shader);
    }
    GLuint program = 0;
    if (compiled) {
        program = m_createProgram();
        for (const GLuint shader : shaders) {
            m_attachShader(program, shader);
        }
        m_linkProgram(program);
    }
    // The attached shaders are only flagged for deletion here; the program keeps them alive until
    // it is deleted.
    for (const GLuint shader : shaders) {
        m_deleteShader(shader);
    }
    GLint linked = GL_FALSE;
    if (program != 0) {
        m_getProgramiv(program, GL_LINK_STATUS, &linked);
    }
    // When no program was created, linked stays GL_FALSE and Delete(0) does nothing.
    if (linked != GL_TRUE) {
        Delete(program);
        return 0;
    }
    return program;
}

void EffectGLProgram::Delete(GLuint program) const {
    if (program != 0) {
        m_deleteProgram(program);
    }
}
